// A state or a kit that a client has the program load may come from anyone: the files it names
// (a fixture network, a standard's Touchstone file, a cable list) are read only from inside the
// data folder, and nothing of a file outside it reaches the client. The same state loaded in the
// window reads what it names, wherever that lies.
#include <unistd.h>

#include <filesystem>
#include <functional>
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
#include "instrument/CableStds.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "platform/Paths.h"
#include "ui/EventLoop.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace scpisteps;
namespace fs = std::filesystem;

namespace names_inside_files {

fs::path Root() { return platform::Paths::dataRoot(); }
TRange& Channel() { return *MainFrm->GetActiveChannel(); }
TCalKit& Kit1() { return *CalKitsModule->GetKits().GetItem(0); }

// What no reply may ever carry: the first line of every file outside the data folder.
const std::string kSecret = "OUTSIDE-SECRET-7F3A";

std::string TwoPort() {
  return "# MHz S RI R 50\n"
         "100 0.1 0 0.9 0 0.9 0 0.1 0\n"
         "1100 0.1 0 0.9 0 0.9 0 0.1 0\n";
}
std::string OnePort() { return "# MHz S RI R 50\n0.1 0.99 0\n20000 0.9 -0.1\n"; }

// Sets the key wherever the file holds it, as a hand edit would.
void SetKey(const fs::path& file, const std::string& key, const std::string& value) {
  TMemIniFile ini(file.string());
  std::vector<std::string> sections;
  ini.ReadSections(sections);
  bool found = false;
  for (const std::string& section : sections) {
    if (!ini.ValueExists(section, key)) continue;
    ini.WriteString(section, key, value);
    found = true;
  }
  ASSERT_TRUE(found) << key << " in " << file;
  ini.UpdateFile();
}

class NamesInsideFilesStayInTheDataFolder : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    // A name with folders is taken from the program's current folder by the window: the data
    // root here, so that "../" and a folder that is a link lead to the files outside.
    previous_ = fs::current_path();
    fs::create_directories(Root());
    fs::current_path(Root());
    outside_ = fs::weakly_canonical(Root() / "..") / "outside";
    fs::create_directories(outside_);
    testenv::WriteBytes(outside_ / "secret.s2p", kSecret + "\n" + TwoPort());
    testenv::WriteBytes(outside_ / "secret.s1p", kSecret + "\n" + OnePort());
    testenv::WriteBytes(outside_ / "secret.cbl", kSecret + "\n");
    testenv::WriteBytes(outside_ / "good.s2p", TwoPort());
    fs::remove_all(Root() / "leads");
    fs::create_directory_symlink(outside_, Root() / "leads");
    fs::create_directories(Root() / "FixtureSim");
    fs::create_directories(Root() / "sub");
    testenv::WriteBytes(Root() / "FixtureSim" / "pad.s2p", TwoPort());
    testenv::WriteBytes(Root() / "sub" / "pad.s2p", TwoPort());
    testenv::WriteBytes(Root() / "pad.s1p", OnePort());
    testenv::WriteBytes(Root() / "FixtureSim" / "pad.s1p", OnePort());
  }
  void TearDown() override {
    fs::current_path(previous_);
    ProgramRig::TearDown();
  }
  // The channel's settings stored by the client as "named", as the program writes a state: the
  // file whose names the tests then edit.
  static fs::path StoreTheNamedState(ScpiTestClient& c) {
    Step(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"named\"", "");
    const fs::path state = Root() / "State" / "named.cfg";
    EXPECT_TRUE(fs::is_regular_file(state));
    return state;
  }
  // The cable folder, where the module's list is saved as "inside", the list the tests go back to.
  static fs::path CableFolderWithTheListInside() {
    ScannerModule->SaveCableList("inside");
    return fs::path(TCableStds::CompleteFileName("inside", false)).parent_path();
  }

  fs::path previous_;
  fs::path outside_;
};

TEST_F(NamesInsideFilesStayInTheDataFolder, AClientsLoadReadsNoFileOutsideIt) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    // The state and the kit as the program writes them, then the name inside edited.
    Channel().LoadDeembeddingFile(0, "pad.s2p");
    Channel().SetDeembeddingEnabled(0, true);
    ASSERT_TRUE(Channel().GetDeembeddingEnabled(0));
    const fs::path state = StoreTheNamedState(c);
    TCalStd& open = *Kit1().GetStandard(1);
    open.SetTouchstoneFile((Root() / "pad.s1p").string());
    open.SetUseDatabaseStd(true);
    ASSERT_TRUE(open.GetUseDatabaseStd());
    Step(c, "MMEM:STOR:CKIT 1,\"named\"", "");
    const fs::path kit = Root() / "CalKit" / "named.dat";
    ASSERT_TRUE(fs::is_regular_file(kit));
    const fs::path cableFolder = CableFolderWithTheListInside();
    fs::remove(cableFolder / "leak.cbl");
    fs::create_symlink(outside_ / "secret.cbl", cableFolder / "leak.cbl");

    struct Case {
      const char* what;
      std::string fixture, standard;
    };
    const Case outside[] = {
        {"an absolute path", (outside_ / "secret.s2p").string(), (outside_ / "secret.s1p").string()},
        {"a \"..\" path", "../outside/secret.s2p", "../outside/secret.s1p"},
        {"a folder that leads out", "leads/secret.s2p", "leads/secret.s1p"},
    };
    for (const Case& k : outside) {
      SCOPED_TRACE(k.what);
      SetKey(state, "DeembFile0", k.fixture);
      SetKey(kit, "TouchstoneFile", k.standard);
      Step(c, "*CLS", "");
      const std::string stateError = ErrorOf(c, "MMEM:LOAD:STAT \"named\"");
      EXPECT_EQ(stateError.rfind("200,\"Execution error;The state was loaded in part", 0), 0u) << stateError;
      EXPECT_NE(stateError.find(k.fixture), std::string::npos) << "names the name: " << stateError;
      EXPECT_NE(stateError.find("data folder"), std::string::npos) << "names the rule: " << stateError;
      EXPECT_FALSE(Channel().GetDeembeddingEnabled(0));
      const std::string kitError = ErrorOf(c, "MMEM:LOAD:CKIT 1,\"named\"");
      EXPECT_EQ(kitError.rfind("200,\"Execution error;The calibration kit was loaded in part", 0), 0u) << kitError;
      EXPECT_NE(kitError.find(k.standard), std::string::npos) << "names the name: " << kitError;
      EXPECT_NE(kitError.find("data folder"), std::string::npos) << "names the rule: " << kitError;
      EXPECT_FALSE(open.GetUseDatabaseStd());
      std::vector<std::string> replies = c.QueuedErrors();
      replies.push_back(stateError);
      replies.push_back(kitError);
      for (const std::string& r : replies) EXPECT_EQ(r.find(kSecret), std::string::npos) << r;
    }

    // A cable list the state names through a link in the cable folder.
    SetKey(state, "DeembFile0", "pad.s2p");
    SetKey(state, "CableListFile", "leak.cbl");
    const std::string cableError = ErrorOf(c, "MMEM:LOAD:STAT \"named\"");
    EXPECT_NE(cableError.find("leak.cbl"), std::string::npos) << cableError;
    EXPECT_NE(cableError.find("data folder"), std::string::npos) << cableError;
    EXPECT_EQ(cableError.find(kSecret), std::string::npos) << cableError;

    // Names inside the data folder load as they did: a bare name, a folder below the data
    // root, the program's own absolute path, and that path as an earlier run spelled the data
    // folder (given with a trailing "/", or by a link to it): each lies inside the data folder,
    // as a cable list a state names by those spellings does, which such a load reads.
    SetKey(state, "CableListFile", TCableStds::CompleteFileName("inside", false));
    const fs::path alias = Root().parent_path() / "alias-of-the-data-folder";
    fs::remove(alias);
    fs::create_directory_symlink(Root(), alias);
    for (const std::string& name :
         {std::string("pad.s2p"), std::string("sub/pad.s2p"), (Root() / "sub/pad.s2p").string(),
          Root().string() + "//sub/pad.s2p", (alias / "sub/pad.s2p").string()}) {
      SCOPED_TRACE(name);
      Channel().SetDeembeddingEnabled(0, false);
      SetKey(state, "DeembFile0", name);
      Step(c, "MMEM:LOAD:STAT \"named\"", "");
      EXPECT_TRUE(Channel().GetDeembeddingEnabled(0));
    }
    for (const std::string& name : {std::string("pad.s1p"), (Root() / "pad.s1p").string(),
                                    Root().string() + "//pad.s1p", (alias / "pad.s1p").string()}) {
      SCOPED_TRACE(name);
      open.SetUseDatabaseStd(false);
      SetKey(kit, "TouchstoneFile", name);
      Step(c, "MMEM:LOAD:CKIT 1,\"named\"", "");
      EXPECT_TRUE(open.GetUseDatabaseStd());
    }
    SetKey(kit, "TouchstoneFile", "pad.s1p");
    Step(c, "MMEM:LOAD:CKIT 1,\"named\"", "");
    fs::remove(alias);
  });
}

// A load that goes on without a file it names says what it loaded and what it left out, and
// never that nothing was changed: the file left out is refused for its own reason, while the
// state or the kit around it was taken.
TEST_F(NamesInsideFilesStayInTheDataFolder, PartialLoadRefusalsSayWhatWasLeftOut) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Channel().LoadDeembeddingFile(0, "pad.s2p");
    Channel().SetDeembeddingEnabled(0, true);
    const fs::path state = StoreTheNamedState(c);
    TCalStd& open = *Kit1().GetStandard(1);
    open.SetTouchstoneFile((Root() / "pad.s1p").string());
    open.SetUseDatabaseStd(true);
    Step(c, "MMEM:STOR:CKIT 1,\"named\"", "");
    const fs::path kit = Root() / "CalKit" / "named.dat";
    // A network saved as UTF-16 by another tool, and a cable list that is no text.
    const auto utf16 = [](const std::string& text) {
      std::string bytes = "\xFF\xFE";
      for (char ch : text) bytes += std::string{ch, '\0'};
      return bytes;
    };
    testenv::WriteBytes(Root() / "FixtureSim" / "wide.s2p", utf16(TwoPort()));
    testenv::WriteBytes(Root() / "FixtureSim" / "wide.s1p", utf16(OnePort()));
    ScannerModule->SaveCableList("zeros");
    const fs::path zeros = TCableStds::CompleteFileName("zeros", false);
    testenv::WriteBytes(zeros, std::string(64, '\0'));

    struct Case {
      const char* what;
      const char* command;
      std::function<void()> edit;
      const char* loaded;  // what the message says was loaded
      const char* why;     // the reason the file named inside was left out
    };
    const Case cases[] = {
        {"a fixture network in UTF-16", "MMEM:LOAD:STAT \"named\"", [&] { SetKey(state, "DeembFile0", "wide.s2p"); },
         "The state was loaded in part", "is refused: it is UTF-16 text"},
        {"a cable list that is no text", "MMEM:LOAD:STAT \"named\"",
         [&] {
           SetKey(state, "DeembFile0", "pad.s2p");
           SetKey(state, "CableListFile", zeros.string());
         },
         "The state was loaded in part", "is refused: it is not a text file"},
        {"a standard's network in UTF-16", "MMEM:LOAD:CKIT 1,\"named\"", [&] { SetKey(kit, "TouchstoneFile", "wide.s1p"); },
         "The calibration kit was loaded in part", "is refused: it is UTF-16 text"},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      k.edit();
      Step(c, "*CLS", "");
      const std::string e = ErrorOf(c, k.command);
      EXPECT_EQ(e.rfind(std::string("200,\"Execution error;") + k.loaded, 0), 0u) << e;
      EXPECT_NE(e.find(k.why), std::string::npos) << e;
      EXPECT_EQ(e.find("nothing was changed"), std::string::npos) << e;
    }
    // The kit and the cable list as they were, for the kit files written at the end and the
    // tests after this one.
    SetKey(kit, "TouchstoneFile", "pad.s1p");
    Step(c, "MMEM:LOAD:CKIT 1,\"named\"", "");
    ScannerModule->SaveCableList("inside");
    fs::remove(zeros);
    fs::remove(Root() / "FixtureSim" / "wide.s2p");
    fs::remove(Root() / "FixtureSim" / "wide.s1p");
  });
}

TEST_F(NamesInsideFilesStayInTheDataFolder, ALoadInTheWindowReadsTheUsersPick) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Channel().LoadDeembeddingFile(0, (outside_ / "good.s2p").string());
    Channel().SetDeembeddingEnabled(0, true);
    ASSERT_TRUE(Channel().GetDeembeddingEnabled(0));
    Step(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"picked\"", "");
    const fs::path state = Root() / "State" / "picked.cfg";

    Channel().SetDeembeddingEnabled(0, false);
    MainFrm->LoadState(state.string());
    ui::EventLoop::WaitUntil([] { return Channel().GetDeembeddingEnabled(0); }, 2000);
    EXPECT_TRUE(Channel().GetDeembeddingEnabled(0)) << "the window reads the file its user picked";

    const std::string e = ErrorOf(c, "MMEM:LOAD:STAT \"picked\"");
    EXPECT_NE(e.find("data folder"), std::string::npos) << e;
    EXPECT_FALSE(Channel().GetDeembeddingEnabled(0)) << "a client's load does not";
  });
}

// A state names a list below the data folder ("./name" at its top, as a state keeps the window's
// pick there, or "sub/name") that leads out of it through a link. A client's load leaves that
// list out and says why, as it does for a bare name through a link in the cable folder: it does
// not read a list of the same file name in the cable folder in its place, which a later save
// would then write.
TEST_F(NamesInsideFilesStayInTheDataFolder, AStatesListBelowTheDataFolderThatLeadsOutIsNotSwappedForTheCableFolders) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const fs::path state = StoreTheNamedState(c);
    const fs::path cableFolder = CableFolderWithTheListInside();
    const std::string decoy =
        "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=A\r\nVelocity0=0.5\r\nCableLoss0=1\r\n"
        "CableName1=Decoy\r\nVelocity1=0.25\r\nCableLoss1=2\r\n";
    testenv::WriteBytes(cableFolder / "leak.cbl", decoy);
    testenv::WriteBytes(cableFolder / "secret.cbl", decoy);
    fs::remove(Root() / "leak.cbl");
    fs::create_symlink(outside_ / "secret.cbl", Root() / "leak.cbl");
    // The same list by the absolute names a state of an earlier version keeps: through a link to
    // the data folder, with the "/" doubled after the data folder's own name, through a shortcut
    // of the user's to the data folder's "leads".
    const fs::path alias = Root().parent_path() / "alias-of-the-data-folder";
    const fs::path shortcut = Root().parent_path() / "shortcut-to-leads";
    fs::remove(alias);
    fs::remove(shortcut);
    fs::create_directory_symlink(Root(), alias);
    fs::create_directory_symlink(Root() / "leads", shortcut);
    for (const std::string& name :
         {std::string("./leak.cbl"), std::string("leads/secret.cbl"), (alias / "leads" / "secret.cbl").string(),
          Root().string() + "//leads/secret.cbl", (shortcut / "secret.cbl").string()}) {
      SCOPED_TRACE(name);
      ScannerModule->LoadCableList("inside");
      SetKey(state, "CableListFile", name);
      const std::string cableError = ErrorOf(c, "MMEM:LOAD:STAT \"named\"");
      EXPECT_NE(cableError.find("data folder"), std::string::npos) << cableError;
      EXPECT_EQ(cableError.find(kSecret), std::string::npos) << cableError;
      EXPECT_NE(ScannerModule->CableListFile, (cableFolder / fs::path(name).filename()).string())
          << "read the cable folder's list in its place: " << cableError;
    }
    fs::remove(Root() / "leak.cbl");
    fs::remove(cableFolder / "leak.cbl");
    fs::remove(cableFolder / "secret.cbl");
    fs::remove(alias);
    fs::remove(shortcut);
  });
}

// A state names a list below the data folder that a link on its way names but that is gone: a
// link the user left in place of a list deleted since, a folder link whose folder was removed,
// both inside the data folder. A client's load leaves the list out and says why, as the window's
// load does (it does not exist, the link leads nowhere): not that a link leads out of the data
// folder, which sends the client looking for a link that is not there.
TEST_F(NamesInsideFilesStayInTheDataFolder, AStatesListBehindALinkToNothingIsSaidSoNotAsLeadingOut) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const fs::path state = StoreTheNamedState(c);
    const fs::path cableFolder = CableFolderWithTheListInside();
    fs::remove(cableFolder / "gone.cbl");
    fs::create_symlink(cableFolder / "deleted.cbl", cableFolder / "gone.cbl");
    fs::remove(Root() / "moved");
    fs::create_directory_symlink(Root() / "removed", Root() / "moved");
    for (const std::string& name : {std::string("gone.cbl"), std::string("Cable/gone.cbl"), std::string("moved/lab.cbl")}) {
      SCOPED_TRACE(name);
      ScannerModule->LoadCableList("inside");
      SetKey(state, "CableListFile", name);
      Step(c, "*CLS", "");
      const std::string e = ErrorOf(c, "MMEM:LOAD:STAT \"named\"");
      EXPECT_EQ(e.rfind("200,\"Execution error;The state was loaded in part", 0), 0u) << e;
      EXPECT_EQ(e.find("leads out of the data folder"), std::string::npos) << e;
      // Nor that the load reads only from inside the data folder: the list is inside it.
      EXPECT_EQ(e.find("only from inside the data folder"), std::string::npos) << e;
      EXPECT_TRUE(e.find("leads nowhere") != std::string::npos || e.find("does not exist") != std::string::npos) << e;
    }
    SetKey(state, "CableListFile", TCableStds::CompleteFileName("inside", false));
    ScannerModule->LoadCableList("inside");
    fs::remove(cableFolder / "gone.cbl");
    fs::remove(Root() / "moved");
  });
}

// A state names its fixture network by an absolute name that the system takes to no file of the
// data folder: a ".." after a folder that is not there, a file (also with a "." between, or
// through a link whose target ends in a slash), a link to a folder removed since or a loop of
// links; a file's name followed by a slash or "."; the data folder itself; more links than the
// system follows on the way. A client's load reads no file by such a name (the system would open
// none), and the reason it gives is true of the name: each of these stays in the data folder,
// none lies outside it.
TEST_F(NamesInsideFilesStayInTheDataFolder, AnAbsoluteNameTheSystemTakesToNoFileIsNotReadNorSaidToLieOutside) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Channel().LoadDeembeddingFile(0, "pad.s2p");
    Channel().SetDeembeddingEnabled(0, true);
    const fs::path state = StoreTheNamedState(c);
    // Links l0 -> l1 -> ... -> l40 -> the data folder: 41 links, one more than the system follows.
    const fs::path chain = outside_ / "chain";
    fs::remove_all(chain);
    fs::create_directories(chain);
    fs::create_directory_symlink(Root(), chain / "l40");
    for (int i = 39; i >= 0; --i) {
      fs::create_directory_symlink(chain / ("l" + std::to_string(i + 1)), chain / ("l" + std::to_string(i)));
    }
    fs::remove_all(Root() / "gone");
    // Inside the data folder: a link to a folder removed since, and two links that lead to each other.
    fs::remove(Root() / "moved");
    fs::create_directory_symlink(Root() / "removed", Root() / "moved");
    fs::remove(Root() / "loopA");
    fs::remove(Root() / "loopB");
    fs::create_directory_symlink(Root() / "loopB", Root() / "loopA");
    fs::create_directory_symlink(Root() / "loopA", Root() / "loopB");
    fs::remove(Root() / "sublink");
    fs::create_directory_symlink(Root() / "sub", Root() / "sublink");
    fs::remove(Root() / "slashed");
    fs::create_symlink("pad.s1p/", Root() / "slashed");
    struct Case {
      const char* what;
      std::string name;
    };
    const Case cases[] = {
        {"a folder that is not there, then ..", (Root() / "gone" / ".." / "sub" / "pad.s2p").string()},
        {"a file taken as a folder, then ..", (Root() / "pad.s1p" / ".." / "sub" / "pad.s2p").string()},
        {"a file taken as a folder, then . and ..", (Root() / "pad.s1p" / "." / ".." / "sub" / "pad.s2p").string()},
        {"a link to a file whose target ends in a slash, then ..",
         (Root() / "slashed" / ".." / "sub" / "pad.s2p").string()},
        {"a file, then a slash", (Root() / "sub" / "pad.s2p").string() + "/"},
        {"a file, then .", (Root() / "sub" / "pad.s2p" / ".").string()},
        {"the data folder by a folder of it and ..", (Root() / "sub" / "..").string()},
        {"a link to a folder removed since, then ..", (Root() / "moved" / ".." / "sub" / "pad.s2p").string()},
        {"a loop of links, then ..", (Root() / "loopA" / ".." / "sub" / "pad.s2p").string()},
        {"a chain of 41 links to the data folder", (chain / "l0" / "sub" / "pad.s2p").string()},
        {"a chain of 40 links to the data folder, then a link in it", (chain / "l1" / "sublink" / "pad.s2p").string()},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + ": " + k.name);
      {
        std::error_code ec;
        ASSERT_FALSE(fs::is_regular_file(k.name, ec)) << "the system opens a file by that name";
      }
      Channel().SetDeembeddingEnabled(0, false);
      SetKey(state, "DeembFile0", k.name);
      Step(c, "*CLS", "");
      const std::string e = ErrorOf(c, "MMEM:LOAD:STAT \"named\"");
      EXPECT_FALSE(Channel().GetDeembeddingEnabled(0)) << "read a network by a name that names none: " << e;
      EXPECT_EQ(e.find("lies outside the data folder"), std::string::npos) << e;
    }
    SetKey(state, "DeembFile0", "pad.s2p");
    fs::remove_all(chain);
    fs::remove(Root() / "moved");
    fs::remove(Root() / "loopA");
    fs::remove(Root() / "loopB");
    fs::remove(Root() / "sublink");
    fs::remove(Root() / "slashed");
  });
}

}  // namespace names_inside_files
