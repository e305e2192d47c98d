// A relative name inside a file (a state's fixture network, a kit standard's Touchstone file)
// means one file for every way in: below the data folder, whether a client's load, the window
// or the start reads it. The start says what an autosave did not take, as a state loaded later
// does; and a name a client's load refused is not written back as the user's pick, for the next
// start to read without the client's rule.
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "base/MemIniFile.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalStd.h"
#include "common/FileBytes.h"
#include "common/TestEnv.h"
#include "model/Range.h"
#include "platform/Paths.h"
#include "ui/ScriptedMessageBox.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace scpisteps;
namespace fs = std::filesystem;

namespace relative_names {

fs::path Root() { return platform::Paths::dataRoot(); }
TRange& Channel() { return *MainFrm->GetActiveChannel(); }

std::string TwoPort() {
  return "# MHz S RI R 50\n"
         "100 0.1 0 0.9 0 0.9 0 0.1 0\n"
         "1100 0.1 0 0.9 0 0.9 0 0.1 0\n";
}
std::string OnePort() { return "# MHz S RI R 50\n0.1 0.99 0\n20000 0.9 -0.1\n"; }

std::string KeyOf(const fs::path& file, const std::string& section, const std::string& key) {
  TMemIniFile ini(file.string());
  return ini.ReadString(section, key, "(none)");
}

class RelativeNamesHaveOnePlace : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    Clean();
    // The program's current folder holds none of the files: a name read against it finds nothing.
    previous_ = fs::current_path();
    elsewhere_ = fs::weakly_canonical(Root() / "..") / "elsewhere";
    fs::create_directories(elsewhere_);
    fs::current_path(elsewhere_);
    outside_ = fs::weakly_canonical(Root() / "..") / "outside-files";
    fs::create_directories(outside_);
    testenv::WriteBytes(outside_ / "other.s2p", TwoPort());
    testenv::WriteBytes(outside_ / "other.s1p", OnePort());
    fs::create_directories(Root() / "sub");
    testenv::WriteBytes(Root() / "sub" / "pad.s2p", TwoPort());
    testenv::WriteBytes(Root() / "sub" / "open.s1p", OnePort());
  }
  void TearDown() override {
    fs::current_path(previous_);
    Clean();
    std::error_code ec;
    fs::remove_all(elsewhere_, ec);
    fs::remove_all(outside_, ec);
    ProgramRig::TearDown();
  }
  // What a run leaves for the next start of another test: the autosave and the kit files.
  static void Clean() {
    std::error_code ec;
    for (const char* folder : {"State", "CalKit", "Cable", "sub"}) fs::remove_all(Root() / folder, ec);
  }
  static fs::path Autosave() { return Root() / "State" / "Autosave.cfg"; }

  fs::path previous_;
  fs::path elsewhere_;
  fs::path outside_;
};

// A client picks a network by a name with a folder part; the autosave keeps the pick, and the
// next start reads the same file.
TEST_F(RelativeNamesHaveOnePlace, AClientsPickIsKeptAcrossARestart) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "CALC:FSIM:SEND:DEEM:PORT1:USER:FIL \"sub/pad\";:CALC:FSIM:SEND:DEEM:PORT1:STAT ON;STAT?", "1");
    ASSERT_TRUE(Channel().DeembNetwork[0].HoldsData());
    MainFrm->SetAutosave(true);
  });
  ASSERT_TRUE(fs::is_regular_file(Autosave()));
  ASSERT_EQ(KeyOf(Autosave(), "RangeView0Range", "DeembFile0"), "sub/pad");

  ui::ScriptedMessageBox boxes([](const std::string& m) { ADD_FAILURE() << m; });
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    EXPECT_TRUE(Channel().DeembNetwork[0].HoldsData()) << "the start read another file than the client's";
    Step(c, "CALC:FSIM:SEND:DEEM:PORT1:STAT?;USER:FIL?", "1;\"sub/pad\"");
  });
  for (const std::string& text : boxes.Shown()) EXPECT_EQ(text.find("pad"), std::string::npos) << text;
}

// An autosave naming a fixture network and a cable list that are gone: the start loads what it
// can and says which files it did not take.
TEST_F(RelativeNamesHaveOnePlace, TheStartSaysWhatAnAutosaveDidNotTake) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "CALC:FSIM:SEND:DEEM:PORT1:USER:FIL \"sub/pad\";:CALC:FSIM:SEND:DEEM:PORT1:STAT ON;STAT?", "1");
    Step(c, "SYST:CABL:SAVE \"mine\"", "");
    MainFrm->SetAutosave(true);
  });
  const fs::path cableList = Root() / KeyOf(Autosave(), "ScannerModule", "CableListFile");
  ASSERT_TRUE(fs::is_regular_file(cableList)) << cableList;
  fs::remove(Root() / "sub" / "pad.s2p");
  fs::remove(cableList);

  ui::ScriptedMessageBox boxes([](const std::string& m) { ADD_FAILURE() << m; });
  RunProgram([&](TScpiServer&) {
    ui::EventLoop::WaitUntil([&] { return boxes.Shown().size() >= 2; }, 2000);
  });
  std::string all;
  for (const std::string& text : boxes.Shown()) all += "\n---\n" + text;
  EXPECT_NE(all.find((Root() / "sub" / "pad.s2p").string()), std::string::npos) << "the network is not named:" << all;
  EXPECT_NE(all.find("mine.cbl"), std::string::npos) << "the cable list is not named:" << all;
}

// A client loads a state and a kit that name files outside the data folder: refused, and the
// names are not what the end writes back (the autosave, the kit's file), so the next start does
// not read them either.
TEST_F(RelativeNamesHaveOnePlace, ANameRefusedToAClientIsNotWrittenBack) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "CALC:FSIM:SEND:DEEM:PORT1:USER:FIL \"sub/pad\";:CALC:FSIM:SEND:DEEM:PORT1:STAT ON;STAT?", "1");
    Step(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"named\"", "");
    TCalStd& open = *CalKitsModule->GetKits().GetItem(0)->GetStandard(1);
    open.SetTouchstoneFile((Root() / "sub" / "open.s1p").string());
    open.SetUseDatabaseStd(true);
    ASSERT_TRUE(open.GetUseDatabaseStd());
    Step(c, "MMEM:STOR:CKIT 1,\"named\"", "");

    const fs::path state = Root() / "State" / "named.cfg";
    const fs::path kit = Root() / "CalKit" / "named.dat";
    {
      TMemIniFile ini(state.string());
      ini.WriteString("RangeView0Range", "DeembFile0", (outside_ / "other.s2p").string());
      ini.UpdateFile();
    }
    {
      TMemIniFile ini(kit.string());
      ini.WriteString("Open", "TouchstoneFile", (outside_ / "other.s1p").string());
      ini.UpdateFile();
    }
    EXPECT_NE(ErrorOf(c, "MMEM:LOAD:STAT \"named\"").find("data folder"), std::string::npos);
    EXPECT_NE(ErrorOf(c, "MMEM:LOAD:CKIT 1,\"named\"").find("data folder"), std::string::npos);
    MainFrm->SetAutosave(true);
  });
  const std::string written = KeyOf(Autosave(), "RangeView0Range", "DeembFile0");
  EXPECT_EQ(written.find("outside-files"), std::string::npos) << written;
  const fs::path kitFile = Root() / "CalKit" / "CalKit01.dat";
  if (fs::exists(kitFile)) {
    const std::string standard = KeyOf(kitFile, "Open", "TouchstoneFile");
    EXPECT_EQ(standard.find("outside-files"), std::string::npos) << standard;
  }

  RunProgram([&](TScpiServer&) {
    EXPECT_FALSE(Channel().DeembNetwork[0].HoldsData()) << "the start read the file refused to the client";
    EXPECT_FALSE(CalKitsModule->GetKits().GetItem(0)->GetStandard(1)->GetUseDatabaseStd())
        << "the start read the standard's file refused to the client";
  });
}

}  // namespace relative_names
