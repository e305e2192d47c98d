// What a line of a file keeps as its value, set by a client: a text that the file cannot hold as
// written is refused where it is set, and one it can hold is taken. A kit file and a state are
// written in UTF-16, so a text that is no UTF-8 (a script's Latin-1 "25°C") is one they cannot
// hold: it would read back as another text after the end and a new start. The cable list's name
// is kept in a state under the cable folder with its extension, so a blank at an end of the name
// a client gives is no blank at an end of that line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "automation/AutomationCore.h"
#include "automation/ScpiServer.h"
#include "automation/ScpiTestClient.h"
#include "automation/ScpiTestSteps.h"
#include "common/FileBytes.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "dialogs/KeptLinesRig.h"
#include "platform/Paths.h"
#include "ui/QtTcp.h"

namespace {

namespace fs = std::filesystem;
using automation::ScpiTestClient;
using namespace scpisteps;

class TextsKeptAsALine : public KeptLinesRig {};

TEST_F(TextsKeptAsALine, ATextThatIsNoUtf8ReadsBackAsSetOrIsRefused) {
  using automation::CallKind;
  using automation::Variant;
  struct Member {
    const char* what;
    std::function<automation::Node()> node;
    const char* member;
  };
  const std::vector<Member> members = {
      {"a kit's name", [] { return NodeAt({{"SENSe", {int32_t(1)}}, {"CORRection"}, {"COLLect"}, {"CKIT"}}); },
       "LABel"},
      {"a standard's name",
       [] { return NodeAt({{"SENSe", {int32_t(1)}}, {"CORRection"}, {"COLLect"}, {"CKIT"}, {"STAN", {int32_t(4)}}}); },
       "LABel"},
      {"a window's title", [] { return NodeAt({{"DISPlay"}, {"WINDow", {int32_t(1)}}, {"TITLe"}}); }, "DATA"},
  };
  // Latin-1 and Windows-1252 bytes, as a script in those encodings hands them over. The socket
  // refuses them as it reads the line (-101); an in-process client hands them on as they are.
  const std::vector<std::string> texts = {"25\xB0" "C", "5 \xB5m", "\xFF"};
  // The kit file there already, so that the end rewrites it line by line.
  WithClient([&](ScpiTestClient& c) { Step(c, "SENS1:CORR:COLL:CKIT:STAN2:C0 7", ""); });
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    std::vector<std::string> taken(members.size());
    WithClient([&](ScpiTestClient& c) {
      for (size_t i = 0; i < members.size(); ++i) {
        const automation::Node node = members[i].node();
        ASSERT_NE(node, nullptr) << members[i].what;
        const automation::CallResult put = invoke(node, members[i].member, CallKind::Put, {Variant(text)});
        if (!put.Outcome.Ok()) {
          EXPECT_EQ(put.Outcome.ScpiNumber, 224) << members[i].what << ": " << put.Outcome.Description;
        }
        const automation::CallResult get = invoke(node, members[i].member, CallKind::Get);
        ASSERT_TRUE(get.Outcome.Ok()) << get.Outcome.Description;
        taken[i] = get.Value.asText();
      }
      Step(c, "MMEM:STOR:STAT \"latin\"", "");
    });
    WithClient([&](ScpiTestClient& c) {
      Step(c, "MMEM:LOAD:STAT \"latin\"", "");
      for (size_t i = 0; i < members.size(); ++i) {
        const automation::Node node = members[i].node();
        ASSERT_NE(node, nullptr) << members[i].what;
        const automation::CallResult get = invoke(node, members[i].member, CallKind::Get);
        ASSERT_TRUE(get.Outcome.Ok()) << get.Outcome.Description;
        EXPECT_EQ(get.Value.asText(), taken[i]) << members[i].what;
      }
    });
  }
}

// The state keeps the list as "Cable/<name>.cbl": a name the client gives with a blank at an end
// is held whole inside that line, as a state's own file name may begin or end with a blank.
TEST_F(TextsKeptAsALine, ACableListNamedWithABlankAtAnEndIsSavedAndFoundAgain) {
  for (const std::string name : {" spaced", "spaced "}) {
    SCOPED_TRACE(::testing::PrintToString(name));
    Clean();
    WithClient([&](ScpiTestClient& c) {
      Step(c, "SYST:CABL:ACT 3", "");
      Step(c, "SYST:CABL:SAVE \"" + name + "\"", "");
      Step(c, "MMEM:STOR:STAT \"cables\"", "");
    });
    EXPECT_TRUE(fs::is_regular_file(Root() / "Cable" / (name + ".cbl"))) << "no list under the name given";
    // The state names the list, which its load takes again; and a client finds it by its name.
    WithClient([&](ScpiTestClient& c) {
      Step(c, "SYST:CABL:ACT 5", "");
      Step(c, "MMEM:LOAD:STAT \"cables\"", "");
      Step(c, "SYST:CABL:ACT?", "3");
      Step(c, "SYST:CABL:LOAD \"" + name + "\"", "");
    });
  }
}

// A client's name with a folder part is a path below the data folder (" Bench/lab" is
// "<data>/ Bench/lab.cbl"), and the state keeps the list by its path relative to that folder: a
// folder whose name begins with a blank begins that line. A list saved or loaded so must be found
// again by the state's load, not another list ("Bench/lab.cbl", which a later save would write
// over). Both members that name the list a state keeps: SYST:CABL:SAVE and SYST:CABL:LOAD.
TEST_F(TextsKeptAsALine, ACableListInAFolderBeginningWithABlankIsFoundAgainByTheState) {
  const std::string br = "\r\n";
  const auto list = [&](const fs::path& path, const std::string& second) {
    testenv::WriteBytes(path, "[CableList]" + br + "Version=1" + br + "CableCount=3" + br + "CableName0=User Defined" +
                                  br + "Velocity0=1" + br + "CableLoss0=0" + br + "Frequency0=1000" + br +
                                  "CableName1=" + second + br + "Velocity1=0.5" + br + "CableLoss1=0.5" + br +
                                  "Frequency1=1000" + br + "CableName2=" + second + " 2" + br + "Velocity2=0.6" + br +
                                  "CableLoss2=0.5" + br + "Frequency2=1000" + br);
  };
  for (const std::string verb : {"SAVE", "LOAD"}) {
    SCOPED_TRACE(verb);
    Clean();
    std::error_code ec;
    fs::remove_all(Root() / " Bench", ec);
    fs::remove_all(Root() / "Bench", ec);
    // The folder the user made for the bench's lists; another list where the name trimmed leads.
    fs::create_directories(Root() / " Bench");
    fs::create_directories(Root() / "Bench");
    list(Root() / "Bench" / "lab.cbl", "Decoy");
    if (verb == "LOAD") list(Root() / " Bench" / "lab.cbl", "Bench");
    std::string name, count;
    bool refused = false;
    WithClient([&](ScpiTestClient& c) {
      const std::string error = ErrorOf(c, "SYST:CABL:" + verb + " \" Bench/lab\"");
      // Refused where it is set, with a clear error, is one right answer: nothing to find again.
      refused = error != kNone;
      if (refused) {
        EXPECT_EQ(error.substr(0, 4), "224,") << error;
        return;
      }
      Step(c, "SYST:CABL:ACT 2", "");
      name = c.Query("SYST:CABL:NAME?").value_or("(no reply)");
      count = c.Query("SYST:CABL:COUN?").value_or("(no reply)");
      Step(c, "MMEM:STOR:STAT \"benchcables\"", "");
    });
    if (refused) continue;
    EXPECT_TRUE(fs::is_regular_file(Root() / " Bench" / "lab.cbl"));
    WithClient([&](ScpiTestClient& c) {
      Step(c, "SYST:CABL:ACT 1", "");
      Step(c, "MMEM:LOAD:STAT \"benchcables\"", "");
      Step(c, "SYST:CABL:ACT?", "2");
      Step(c, "SYST:CABL:NAME?", name);
      Step(c, "SYST:CABL:COUN?", count);
    });
    fs::remove_all(Root() / " Bench", ec);
    fs::remove_all(Root() / "Bench", ec);
  }
}

}  // namespace
