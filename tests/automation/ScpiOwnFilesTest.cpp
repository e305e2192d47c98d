// The files the program writes by itself (the cable list a state names, the autosave, the
// settings file): one place for the cable list's name whichever way it was given, and a write
// that fails is said to whoever asked for it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "ScpiSenseRig.h"
#include "ScpiTestSteps.h"
#include "base/MemIniFile.h"
#include "common/FileBytes.h"
#include "platform/Paths.h"
#include "ui/ScriptedMessageBox.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace scpisteps;
namespace fs = std::filesystem;

namespace own_files {

fs::path Root() { return platform::Paths::dataRoot(); }
fs::path Autosave() { return Root() / "State" / "Autosave.cfg"; }
fs::path Outside() { return Root().parent_path() / "outside-the-data-root"; }

std::string KeyOf(const fs::path& file, const std::string& section, const std::string& key) {
  TMemIniFile ini(file.string());
  return ini.ReadString(section, key, "(none)");
}

class OwnFiles : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    Clean();
  }
  void TearDown() override {
    Clean();
    ProgramRig::TearDown();
  }
  static void Clean() {
    std::error_code ec;
    for (const char* folder : {"State", "CalKit", "Cable", "sub", "sub.real"}) fs::remove_all(Root() / folder, ec);
    fs::remove_all(Outside(), ec);
    fs::permissions(platform::Paths::configFile(), fs::perms::owner_read | fs::perms::owner_write, ec);
    fs::remove(platform::Paths::configFile(), ec);
  }
};

// The data root as the next start reaches it, for as long as it lives: TERVAN_HOME spelled
// another way.
class RootSpelled {
 public:
  explicit RootSpelled(const fs::path& spelling) : kept_(Root().string()) {
    ::setenv("TERVAN_HOME", spelling.c_str(), 1);
  }
  ~RootSpelled() { ::setenv("TERVAN_HOME", kept_.c_str(), 1); }

 private:
  std::string kept_;
};

// A client saves its list under a name with folders: the state names it so that the state's own
// load finds it, in the same run and after a restart, however the next start reaches the data
// root, and the autosave keeps naming it.
TEST_F(OwnFiles, CableListNameHasOnePlace) {
  const fs::path root = Root();
  const fs::path linkToRoot = root.parent_path() / "home-by-a-link";
  struct Case {
    const char* name;
    fs::path file;
    fs::path rootAtRestart;
    bool writtenAbsolute;  // the autosave names the list as states of earlier versions did
  };
  const std::vector<Case> cases = {
      {"sub/mylist", root / "sub" / "mylist.cbl", root, false},
      {"sub/deeper/mylist.cbl", root / "sub" / "deeper" / "mylist.cbl", linkToRoot, false},
      {"mylist", root / "Cable" / "mylist.cbl", root.parent_path() / "." / root.filename(), false},
      {"sub/mylist", root / "sub" / "mylist.cbl", linkToRoot, true},
  };
  std::error_code ec;
  fs::remove(linkToRoot, ec);
  fs::create_directory_symlink(root, linkToRoot);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " read through " + k.rootAtRestart.string() +
                 (k.writtenAbsolute ? ", named absolute" : ""));
    const std::string stored = k.file.lexically_relative(root).string();
    Clean();
    fs::create_directories(k.file.parent_path());
    ui::ScriptedMessageBox boxes([](const std::string& m) { ADD_FAILURE() << m; });
    RunProgram([&](TScpiServer& server) {
      ScpiTestClient c(server);
      Step(c, "SYST:CABL:ACT 3", "");
      Step(c, "SYST:CABL:SAVE \"" + std::string(k.name) + "\"", "");
      ASSERT_TRUE(fs::is_regular_file(k.file));
      Step(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"withlist\"", "");
      Step(c, "SYST:CABL:ACT 1", "");
      Step(c, "MMEM:LOAD:STAT \"withlist\"", "");
      Step(c, "SYST:CABL:ACT?", "3");
      MainFrm->SetAutosave(true);
    });
    EXPECT_EQ(KeyOf(Autosave(), "ScannerModule", "CableListFile"), stored);
    if (k.writtenAbsolute) {
      TMemIniFile autosave(Autosave().string());
      autosave.WriteString("ScannerModule", "CableListFile", k.file.string());
      autosave.UpdateFile();
    }
    {
      const RootSpelled spelled(k.rootAtRestart);
      RunProgram([&](TScpiServer& server) {
        ScpiTestClient c(server);
        Step(c, "SYST:CABL:ACT?", "3");
      });
    }
    EXPECT_EQ(KeyOf(Autosave(), "ScannerModule", "CableListFile"), stored) << "the pick is gone";
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0];
  }
  fs::remove(linkToRoot, ec);
}

// Each failed write goes to whoever asked for it: the client's error queue for a client's
// command, the window at the start.
TEST_F(OwnFiles, FailedWritesAreSaidToWhoeverAsked) {
  // A client's state store whose cable list cannot be written: the state is stored, the client
  // hears of the list, and no box opens on the instrument's screen.
  {
    ui::ScriptedMessageBox boxes([](const std::string& m) { ADD_FAILURE() << m; });
    RunProgram([&](TScpiServer& server) {
      ScpiTestClient c(server);
      Step(c, "SYST:CABL:SAVE \"locked\"", "");
      ::chmod((Root() / "Cable" / "locked.cbl").c_str(), 0444);
      Step(c, "SYST:CABL:VEL 0.8", "");
      const std::string error = ErrorOf(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"client\"");
      EXPECT_EQ(error.rfind("200,", 0), 0u) << error;
      EXPECT_NE(error.find("locked.cbl"), std::string::npos) << error;
      EXPECT_NE(error.find("read-only"), std::string::npos) << error;
      EXPECT_TRUE(fs::is_regular_file(Root() / "State" / "client.cfg"));
      ::chmod((Root() / "Cable" / "locked.cbl").c_str(), 0644);
      ui::EventLoop::WaitUntil([] { return false; }, 200);
    });
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0];
  }
  Clean();
  // The folder of a client's list swapped on disk for a link leading out of the data root: the
  // state store and the end write nothing there, and each says why to whoever asked.
  {
    fs::create_directories(Outside());
    ui::ScriptedMessageBox boxes([](const std::string& m) { ADD_FAILURE() << m; });
    RunProgram([&](TScpiServer& server) {
      ScpiTestClient c(server);
      Step(c, "MMEM:MDIR \"sub\"", "");
      Step(c, "SYST:CABL:SAVE \"sub/mylist\"", "");
      fs::rename(Root() / "sub", Root() / "sub.real");
      fs::create_directory_symlink(Outside(), Root() / "sub");
      Step(c, "SYST:CABL:VEL 0.47", "");
      const std::string error = ErrorOf(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"s\"");
      EXPECT_EQ(error.rfind("200,", 0), 0u) << error;
      EXPECT_NE(error.find("mylist.cbl"), std::string::npos) << error;
      EXPECT_NE(error.find("outside the data root"), std::string::npos) << error;
      EXPECT_FALSE(fs::exists(Outside() / "mylist.cbl")) << "the state store wrote outside the data root";
      MainFrm->SetAutosave(true);
    });
    EXPECT_FALSE(fs::exists(Outside() / "mylist.cbl")) << "the end wrote outside the data root";
    const std::string settings = testenv::ReadBytes(platform::Paths::configFile());
    EXPECT_NE(settings.find("mylist.cbl"), std::string::npos) << "the end did not name the list it left";
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0];
  }
  Clean();
  // A client's calibration that cannot store the kit number in a read-only settings file.
  {
    testenv::WriteBytes(platform::Paths::configFile(), "CalKitNumber=0\n");
    ::chmod(platform::Paths::configFile().c_str(), 0444);
    RunProgram([&](TScpiServer& server) {
      ScpiTestClient c(server);
      sensetest::QuietCalibrationStimulus(c);
      Step(c, "SENS:CORR:COLL:CKIT:SEL 2", "");
      driver.OnNextModal([](ui::Form&) {});  // the sweep's wait box runs unattended
      const std::string error = ErrorOf(c, "SENS:CORR:COLL:ACQ:OPEN 1");
      EXPECT_EQ(error.rfind("200,", 0), 0u) << error;
      EXPECT_NE(error.find("tervan.ini"), std::string::npos) << error;
    });
    EXPECT_EQ(testenv::ReadBytes(platform::Paths::configFile()), "CalKitNumber=0\n");
  }
  Clean();
  // An autosave that is a link to nothing (a drive not mounted) or a loop: the start says so,
  // and the autosave stays on, so that the end says why it writes nothing.
  struct Link {
    const char* what;
    fs::path to;
  };
  for (const Link& link : {Link{"a link to nothing", Root() / "unmounted" / "Autosave.cfg"},
                           Link{"a link loop", Autosave()}}) {
    SCOPED_TRACE(link.what);
    Clean();
    fs::create_directories(Autosave().parent_path());
    fs::create_symlink(link.to, Autosave());
    ui::ScriptedMessageBox boxes;
    bool enabled = false;
    RunProgram([&](TScpiServer&) {
      ui::EventLoop::WaitUntil([&] { return !boxes.Shown().empty(); }, 2000);
      enabled = MainFrm->AutosaveEnabled;
    });
    ASSERT_FALSE(boxes.Shown().empty()) << "the start said nothing";
    EXPECT_NE(boxes.Shown()[0].find("Autosave.cfg"), std::string::npos) << boxes.Shown()[0];
    EXPECT_TRUE(enabled) << "autosave was switched off";
    EXPECT_TRUE(fs::is_symlink(Autosave()));
  }
}

}  // namespace own_files

namespace own_files {

// A state naming a fixture file longer than any path is damaged: refused with the reason before
// anything of it is applied, as a kit naming such a Touchstone file is.
TEST_F(OwnFiles, LongFixtureNamesAreRefused) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "SENS:SWE:POIN 21;:MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"good\"", "");
    struct Case {
      const char* key;
      size_t bytes;
      bool refused;
    };
    const std::vector<Case> cases = {
        {"EmbFile0", 5000, true},   {"EmbFile1", 5000, true}, {"DeembFile0", 5000, true},
        {"DeembFile1", 4097, true}, {"DeembFile1", 4096, false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.key) + " " + std::to_string(k.bytes));
      const fs::path edited = Root() / "State" / "edited.cfg";
      fs::copy_file(Root() / "State" / "good.cfg", edited, fs::copy_options::overwrite_existing);
      {
        TMemIniFile ini(edited.string());
        ini.WriteString("RangeView0Range", k.key, std::string(k.bytes, 'n'));
        ini.UpdateFile();
      }
      Step(c, "SENS:SWE:POIN 51", "");
      const std::string error = ErrorOf(c, "MMEM:LOAD:STAT \"edited\"");
      if (k.refused) {
        EXPECT_EQ(error.rfind("200,", 0), 0u) << error;
        EXPECT_NE(error.find(std::string("\"\"") + k.key + "\"\""), std::string::npos) << error;
        EXPECT_NE(error.find("longer than 4096 bytes"), std::string::npos) << error;
        Step(c, "SENS:SWE:POIN?", "51");
      } else {
        EXPECT_EQ(error.find(std::string("\"\"") + k.key + "\"\""), std::string::npos) << error;
        Step(c, "SENS:SWE:POIN?", "21");
      }
    }
  });
}

}  // namespace own_files
