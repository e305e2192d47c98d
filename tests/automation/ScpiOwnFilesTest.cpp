// The files the program writes by itself (the cable list a state names, the autosave, the
// settings file): one place for the cable list's name whichever way it was given, and a write
// that fails is said to whoever asked for it.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "ScpiSenseRig.h"
#include "ScpiTestSteps.h"
#include "automation/AutomationStart.h"
#include "base/MemIniFile.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalStd.h"
#include "common/FileSizeLimit.h"
#include "display/RangeView.h"
#include "model/FixtParam.h"
#include "model/Range.h"
#include "common/FileBytes.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "ui/ScriptedMessageBox.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace scpisteps;
namespace fs = std::filesystem;

namespace own_files {

fs::path Root() { return platform::Paths::dataRoot(); }
fs::path Autosave() { return Root() / "State" / "Autosave.cfg"; }
fs::path Outside() { return Root().parent_path() / "outside-the-data-root"; }

// Sets or clears the file's immutable flag (chattr +i / -i), which leaves it unwritable even to
// the administrator; false where the file system or the user cannot.
bool SetImmutable(const fs::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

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
    if (fs::is_directory(fs::symlink_status(Autosave().parent_path(), ec))) (void)SetImmutable(Autosave().parent_path(), false);
    if (fs::is_regular_file(fs::symlink_status(Autosave(), ec))) (void)SetImmutable(Autosave(), false);
    for (const char* folder : {"State", "CalKit", "Cable", "sub", "sub.real", "deep"}) fs::remove_all(Root() / folder, ec);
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
      // Made writable again, with its bytes as they were read: the next store writes it.
      ::chmod((Root() / "Cable" / "locked.cbl").c_str(), 0644);
      Step(c, "SYST:CABL:VEL 0.7", "");
      Step(c, "MMEM:STOR:STAT \"client\"", "");
      EXPECT_NEAR(std::atof(KeyOf(Root() / "Cable" / "locked.cbl", "CableList", "Velocity0").c_str()), 0.7, 1e-9);
      ui::EventLoop::WaitUntil([] { return false; }, 200);
    });
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0];
  }
  Clean();
  // A client's state store on a full disk (the file-size limit stands for one): the state and
  // the cable list each fail, and the client hears of each, one error each.
  {
    ui::ScriptedMessageBox boxes([](const std::string& m) { ADD_FAILURE() << m; });
    RunProgram([&](TScpiServer& server) {
      ScpiTestClient c(server);
      Step(c, "SYST:CABL:SAVE \"full\"", "");
      Step(c, "SYST:CABL:VEL 0.8", "");
      std::vector<std::string> errors;
      {
        testenv::FileSizeLimit full(16);
        ASSERT_TRUE(full.ok());
        c.Command("MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"client\"");
        for (std::string e = c.Query("SYST:ERR?").value_or(kNone); e != kNone; e = c.Query("SYST:ERR?").value_or(kNone)) {
          errors.push_back(e);
          if (errors.size() > 4) break;
        }
      }
      ASSERT_EQ(errors.size(), 2u) << (errors.empty() ? "" : errors[0]);
      const auto said = [&](const char* file) {
        return std::count_if(errors.begin(), errors.end(),
                             [&](const std::string& e) { return e.find(file) != std::string::npos; });
      };
      EXPECT_EQ(said("client.cfg"), 1) << errors[0] << "\n" << errors[1];
      EXPECT_EQ(said("full.cbl"), 1) << errors[0] << "\n" << errors[1];
      for (const std::string& e : errors) EXPECT_EQ(e.rfind("200,", 0), 0u) << e;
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

// Whatever stands at an own file's name that the start cannot read as a file (a link to
// nothing, a loop of links, a folder, a FIFO) is said once, at the start, with its real reason,
// and is left exactly as it is: never set aside, never replaced, at the start or at the end.
TEST_F(OwnFiles, StartSaysOnceWhyAnOwnFileIsNotRead) {
  // The start speaks the language tervan.ini names, Russian when it names none (the case of the
  // settings file itself): each text is looked for in both.
  struct Kind {
    const char* what;
    std::vector<const char*> said;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Kind> kinds = {
      {"a link to nothing", {"does not exist", "несуществующ"},
       [](const fs::path& p) { fs::create_symlink(Root() / "unmounted" / p.filename(), p); }},
      {"a link loop", {"loop", "замкнут"}, [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
      {"a folder", {"folder", "папка"}, [](const fs::path& p) { fs::create_directory(p); }},
      {"a FIFO", {"not a regular file", "не обычный файл"}, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
  };
  const auto holdsAny = [](const std::string& text, const std::vector<const char*>& words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
  };
  struct File {
    const char* what;
    fs::path path;
    bool namedByAutosave;  // the autosave names it, so that the start reads it
  };
  const std::vector<File> files = {
      {"a kit", Root() / "CalKit" / "CalKit01.dat", false},
      {"the autosave", Autosave(), false},
      {"the cable list", Root() / "Cable" / "own.cbl", true},
  };
  for (const File& file : files) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(file.what) + " that is " + kind.what);
      Clean();
      if (file.namedByAutosave) {
        ui::ScriptedMessageBox quiet([](const std::string& m) { ADD_FAILURE() << m; });
        RunProgram([&](TScpiServer& server) {
          ScpiTestClient c(server);
          Step(c, "SYST:CABL:SAVE \"own\"", "");
          MainFrm->SetAutosave(true);
        });
        ASSERT_EQ(KeyOf(Autosave(), "ScannerModule", "CableListFile"), "Cable/own.cbl");
      }
      std::error_code ec;
      fs::remove(file.path, ec);
      fs::create_directories(file.path.parent_path());
      kind.make(file.path);
      const fs::file_status before = fs::symlink_status(file.path);
      ui::ScriptedMessageBox boxes;
      RunProgram([&](TScpiServer&) {
        ui::EventLoop::WaitUntil([&] { return !boxes.Shown().empty(); }, 2000);
        ui::EventLoop::WaitUntil([] { return false; }, 200);
      });
      const std::vector<std::string> shown = boxes.Shown();
      const auto naming = std::count_if(shown.begin(), shown.end(), [&](const std::string& text) {
        return text.find(file.path.filename().string()) != std::string::npos;
      });
      EXPECT_EQ(naming, 1) << "the start said it " << naming << " times";
      for (const std::string& text : shown) {
        if (text.find(file.path.filename().string()) == std::string::npos) continue;
        EXPECT_TRUE(holdsAny(text, kind.said)) << text;
        EXPECT_FALSE(holdsAny(text, {"set aside", "переименован в", "was not found", "не найден"})) << text;
      }
      EXPECT_EQ(fs::symlink_status(file.path).type(), before.type()) << "the file was replaced";
      EXPECT_FALSE(fs::exists(fs::symlink_status(file.path.string() + ".bad"))) << "the file was set aside";
      if (fs::is_symlink(fs::symlink_status(file.path)) && fs::is_symlink(before)) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(file.path)));
      }
      fs::remove(file.path, ec);
    }
  }
  // The settings file, read before the window exists: what the start says of it, and the kit
  // number that a calibration would write there, refused.
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(std::string("the settings file that is ") + kind.what);
    Clean();
    const fs::path path = platform::Paths::configFile();
    kind.make(path);
    const fs::file_status before = fs::symlink_status(path);
    platform::SettingsStore store(path.string());
    (void)automation::AutomationStartup({"DemoMode"}, store);
    automation::AutomationShutdown();
    ASSERT_TRUE(TMainFrm::SettingsNotRead) << "the start said nothing";
    const std::string said = TMainFrm::SettingsNotRead();
    TMainFrm::SettingsNotRead = nullptr;
    EXPECT_NE(said.find(path.filename().string()), std::string::npos) << said;
    EXPECT_TRUE(holdsAny(said, kind.said)) << said;
    EXPECT_FALSE(store.writeInteger(platform::SettingsStore::kCalKitNumber, 3).ok);
    EXPECT_EQ(fs::symlink_status(path).type(), before.type()) << "the file was replaced";
    std::error_code ec;
    fs::remove(path, ec);
  }
}

}  // namespace own_files

namespace own_files {

// A state naming a fixture file the system could not open is damaged: refused with the reason
// before anything of it is applied, as a kit naming such a Touchstone file is. A name the system
// can open, up to the longest file name and the longest path, loads its network.
TEST_F(OwnFiles, LongFixtureNamesAreRefused) {
  // An absolute name below the data root of exactly `total` bytes, its folders of 200 bytes.
  const auto deepName = [](size_t total) {
    std::string path = (Root() / "deep").string();
    while (total - path.size() - 1 > NAME_MAX) path += "/" + std::string(200, 'd');
    return path + "/" + std::string(total - path.size() - 1 - 4, 'n') + ".s2p";
  };
  const std::string network = "# MHz S RI R 50\n100 0.1 0 0.9 0 0.9 0 0.1 0\n1100 0.1 0 0.9 0 0.9 0 0.1 0\n";
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "SENS:SWE:POIN 21;:MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"good\"", "");
    struct Case {
      const char* key;
      std::string value;
      const char* said;  // empty: the name is taken and its network read
    };
    const std::vector<Case> cases = {
        {"EmbFile0", std::string(5000, 'n'), "longer than 4096 bytes"},
        {"DeembFile1", std::string(4097, 'n'), "longer than 4096 bytes"},
        {"DeembFile1", std::string(4096, 'n'), "whose name is longer than 255 bytes"},
        {"EmbFile1", std::string(NAME_MAX + 1 - 4, 'n') + ".s2p", "whose name is longer than 255 bytes"},
        {"EmbFile1", std::string(NAME_MAX - 4, 'n') + ".s2p", ""},
        {"DeembFile0", deepName(PATH_MAX), "a path longer than 4095 bytes"},
        {"DeembFile0", deepName(PATH_MAX - 1), ""},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.key) + " of " + std::to_string(k.value.size()) + " bytes");
      const fs::path edited = Root() / "State" / "edited.cfg";
      fs::copy_file(Root() / "State" / "good.cfg", edited, fs::copy_options::overwrite_existing);
      {
        TMemIniFile ini(edited.string());
        ini.WriteString("RangeView0Range", k.key, k.value);
        ini.UpdateFile();
      }
      const fs::path file = k.value.front() == '/' ? fs::path(k.value) : Root() / "FixtureSim" / k.value;
      if (*k.said == '\0') {
        fs::create_directories(file.parent_path());
        testenv::WriteBytes(file, network);
      }
      Step(c, "SENS:SWE:POIN 51", "");
      const std::string error = ErrorOf(c, "MMEM:LOAD:STAT \"edited\"");
      if (*k.said != '\0') {
        EXPECT_EQ(error.rfind("200,", 0), 0u) << error;
        EXPECT_NE(error.find(std::string("\"\"") + k.key + "\"\""), std::string::npos) << error;
        EXPECT_NE(error.find(k.said), std::string::npos) << error;
        Step(c, "SENS:SWE:POIN?", "51");
      } else {
        EXPECT_EQ(error, kNone);
        Step(c, "SENS:SWE:POIN?", "21");
        TRange& range = *MainFrm->GetView(0)->Range;
        const std::string key = k.key;
        const TFixtParam& read = key[0] == 'D' ? range.DeembNetwork[key.back() - '0'] : range.EmbNetwork[key.back() - '0'];
        EXPECT_TRUE(read.HoldsData()) << "the network was not read";
        std::error_code ec;
        fs::remove(file, ec);
      }
    }
  });
  std::error_code ec;
  fs::remove_all(Root() / "deep", ec);
}


// A folder or a FIFO at the autosave's name takes no state, and a read-only state is read but
// cannot be written: the start says so, and that this run's state will not be saved there; the
// end says it wrote nothing, as it says every file it could not write, and leaves the thing as
// it is.
TEST_F(OwnFiles, AnAutosaveThatCannotBeWrittenIsSaidAtStart) {
  struct Kind {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool turnedOff;  // the user turns autosave off in the run: the end has nothing to say
  };
  // A file system that takes no immutable flag (tmpfs, overlays) cannot show those rows.
  bool noImmutableFlag = false;
  const std::vector<Kind> kinds = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false},
      {"a folder, autosave turned off", [](const fs::path& p) { fs::create_directory(p); }, true},
      {"a read-only state",
       [this](const fs::path& p) {
         RunProgram([](TScpiServer&) { MainFrm->SetAutosave(true); });
         ASSERT_TRUE(fs::is_regular_file(p));
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       false},
      // Turning autosave off says the user wants no state saved there: a state the user made
      // read-only stays as it is all the same, as the start said it would.
      {"a read-only state, autosave turned off",
       [this](const fs::path& p) {
         RunProgram([](TScpiServer&) { MainFrm->SetAutosave(true); });
         ASSERT_TRUE(fs::is_regular_file(p));
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       true},
      // Its mode bits allow a write, but the file system refuses every change to it (to the
      // administrator too): the end's write fails as for a read-only file.
      {"a state made unchangeable (chattr +i)",
       [this, &noImmutableFlag](const fs::path& p) {
         RunProgram([](TScpiServer&) { MainFrm->SetAutosave(true); });
         ASSERT_TRUE(fs::is_regular_file(p));
         noImmutableFlag = !SetImmutable(p, true);
       },
       false},
      // The state itself may be written, but its folder takes no new file and no rename (made
      // unchangeable; for a user other than the administrator, read-only does the same): the
      // end's write, which puts a new file in the state's place, fails.
      {"a state in a folder made unchangeable",
       [this, &noImmutableFlag](const fs::path& p) {
         RunProgram([](TScpiServer&) { MainFrm->SetAutosave(true); });
         ASSERT_TRUE(fs::is_regular_file(p));
         noImmutableFlag = !SetImmutable(p.parent_path(), true);
       },
       false},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    Clean();
    // English, so that the words are found as written.
    testenv::WriteBytes(platform::Paths::configFile(), "Language=EN\n");
    fs::create_directories(Autosave().parent_path());
    noImmutableFlag = false;
    kind.make(Autosave());
    if (noImmutableFlag) {
      std::cout << "[ note     ] " << kind.what << ": left out, this file system takes no immutable flag\n";
      continue;
    }
    const fs::file_status before = fs::symlink_status(Autosave());
    const std::string bytes = fs::is_regular_file(before) ? testenv::ReadBytes(Autosave()) : std::string();
    ui::ScriptedMessageBox boxes;
    RunProgram([&](TScpiServer&) {
      ui::EventLoop::WaitUntil([&] { return !boxes.Shown().empty(); }, 2000);
      if (kind.turnedOff) MainFrm->SetAutosave(false);
    });
    const std::vector<std::string> shown = boxes.Shown();
    const auto said = std::find_if(shown.begin(), shown.end(), [](const std::string& text) {
      return text.find("Autosave.cfg") != std::string::npos;
    });
    // Each kind's rows go on when the start said nothing, so that every kind is seen.
    EXPECT_NE(said, shown.end()) << "the start said nothing";
    if (said != shown.end()) {
      EXPECT_NE(said->find("will not be saved there"), std::string::npos) << *said;
    }
    EXPECT_EQ(fs::symlink_status(Autosave()).type(), before.type()) << "the thing was replaced";
    if (fs::is_regular_file(before)) {
      // Compared whole, not printed: a state is tens of kilobytes.
      EXPECT_TRUE(testenv::ReadBytes(Autosave()) == bytes) << "the state was written over or deleted";
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(Autosave().string() + ".bad"))) << "the thing was set aside";
    const std::string settings = testenv::ReadBytes(platform::Paths::configFile());
    if (kind.turnedOff) {
      EXPECT_EQ(settings.find("NotWrittenAtEnd"), std::string::npos) << settings;
    } else {
      EXPECT_NE(settings.find("NotWrittenAtEnd1=" + Autosave().string()), std::string::npos) << settings;
    }
    std::error_code ec;
    (void)SetImmutable(Autosave().parent_path(), false);
    if (fs::is_regular_file(before)) (void)SetImmutable(Autosave(), false);
    fs::remove_all(Autosave(), ec);
  }
}

// An autosave another program (or the user, by hand) rewrote while this run went on is theirs:
// the end leaves it as it is, autosave on or off. Turning autosave off says this run's state is
// not to be kept there; it does not delete a file this run did not write.
TEST_F(OwnFiles, AnAutosaveChangedBehindTheProgramsBackOutlivesAutosaveTurnedOff) {
  testenv::WriteBytes(platform::Paths::configFile(), "Language=EN\n");
  RunProgram([](TScpiServer&) { MainFrm->SetAutosave(true); });
  ASSERT_TRUE(fs::is_regular_file(Autosave()));
  const std::string theirs = testenv::ReadBytes(Autosave()) + std::string("\r\0\n\0", 4);
  ui::ScriptedMessageBox boxes;
  RunProgram([&](TScpiServer&) {
    testenv::WriteBytes(Autosave(), theirs);
    try {
      MainFrm->SetAutosave(false);
    } catch (const std::exception& e) {
      // Refused, and said: one right answer.
      SUCCEED() << e.what();
    }
  });
  ASSERT_TRUE(fs::is_regular_file(Autosave())) << "their file was deleted";
  EXPECT_TRUE(testenv::ReadBytes(Autosave()) == theirs) << "their file was written over";
}

// An autosave the user makes read-only or unchangeable (or whose folder is made unchangeable)
// while the run goes on, after the start had nothing to say of it: turning autosave off leaves it
// where it is, so the next start reads it and turns autosave on again. The user who turned it
// off hears that, as for a link that stays.
// A read-only autosave the start said it would not save: turning autosave off then leaves it
// without a word. Made writable, autosave on again, then read-only once more: turning autosave
// off is news again, and said.
TEST_F(OwnFiles, AnAutosaveReadOnlyAgainAfterAutosaveWasOnIsSaidWhenTurnedOff) {
  Clean();
  testenv::WriteBytes(platform::Paths::configFile(), "Language=EN\n");
  RunProgram([](TScpiServer&) { MainFrm->SetAutosave(true); });
  ASSERT_TRUE(fs::is_regular_file(Autosave()));
  const auto readOnly = [](bool on) {
    fs::permissions(Autosave(), on ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                                   : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  };
  readOnly(true);
  ui::ScriptedMessageBox boxes;
  std::string first = "(nothing)", second;
  RunProgram([&](TScpiServer&) {
    ui::EventLoop::WaitUntil([&] { return !boxes.Shown().empty(); }, 2000);
    try {
      MainFrm->SetAutosave(false);
      first.clear();
    } catch (const std::exception& e) {
      first = e.what();
    }
    readOnly(false);
    MainFrm->SetAutosave(true);
    readOnly(true);
    try {
      MainFrm->SetAutosave(false);
    } catch (const std::exception& e) {
      second = e.what();
    }
  });
  readOnly(false);
  EXPECT_EQ(first, "") << "the start said it already";
  EXPECT_NE(second.find("Autosave.cfg"), std::string::npos) << "left again without a word: \"" << second << "\"";
  EXPECT_TRUE(fs::is_regular_file(Autosave()));
}

TEST_F(OwnFiles, AnAutosaveMadeUnwritableDuringTheRunIsSaidWhenAutosaveIsTurnedOff) {
  struct Kind {
    const char* what;
    std::function<bool(const fs::path&)> make;  // false: this file system cannot show the row
  };
  const std::vector<Kind> kinds = {
      {"made read-only",
       [](const fs::path& p) {
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return true;
       }},
      {"made unchangeable (chattr +i)", [](const fs::path& p) { return SetImmutable(p, true); }},
      {"its folder made unchangeable", [](const fs::path& p) { return SetImmutable(p.parent_path(), true); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    Clean();
    testenv::WriteBytes(platform::Paths::configFile(), "Language=EN\n");
    RunProgram([](TScpiServer&) { MainFrm->SetAutosave(true); });
    ASSERT_TRUE(fs::is_regular_file(Autosave()));
    ui::ScriptedMessageBox boxes;
    bool shown = true;
    std::string said;
    RunProgram([&](TScpiServer&) {
      ASSERT_TRUE(MainFrm->AutosaveEnabled);
      shown = kind.make(Autosave());
      if (!shown) return;
      try {
        MainFrm->SetAutosave(false);
      } catch (const std::exception& e) {
        said = e.what();
      }
    });
    if (!shown) {
      std::cout << "[ note     ] " << kind.what << ": left out, this file system takes no immutable flag\n";
    } else if (fs::is_regular_file(Autosave())) {
      EXPECT_NE(said.find("Autosave.cfg"), std::string::npos)
          << "the autosave stays, and the next start turns autosave on again, without a word: \"" << said << "\"";
    }
    (void)SetImmutable(Autosave().parent_path(), false);
    (void)SetImmutable(Autosave(), false);
  }
}

// A link at the autosave's name that leads nowhere (its target gone, or a loop) takes no state
// either: the write at the end refuses it as it refuses a folder. The start says so as it says
// it of every thing at that name that cannot be written, that this run's state will not be saved
// there; the end says it wrote nothing, and the link stays as it is.
TEST_F(OwnFiles, AnAutosaveLinkThatLeadsNowhereIsSaidAtStartAsNotSaved) {
  struct Kind {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool turnedOff = false;  // the user turns autosave off in the run: the link is the user's all the same
  };
  const std::vector<Kind> kinds = {
      {"a link to nothing", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone" / "Autosave.cfg", p); }},
      {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
      {"a link to nothing, autosave turned off",
       [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone" / "Autosave.cfg", p); }, true},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    Clean();
    testenv::WriteBytes(platform::Paths::configFile(), "Language=EN\n");
    fs::create_directories(Autosave().parent_path());
    kind.make(Autosave());
    const fs::path target = fs::read_symlink(Autosave());
    ui::ScriptedMessageBox boxes;
    RunProgram([&](TScpiServer&) {
      ui::EventLoop::WaitUntil([&] { return !boxes.Shown().empty(); }, 2000);
      if (kind.turnedOff) MainFrm->SetAutosave(false);
    });
    const std::vector<std::string> shown = boxes.Shown();
    const auto said = std::find_if(shown.begin(), shown.end(), [](const std::string& text) {
      return text.find("Autosave.cfg") != std::string::npos;
    });
    ASSERT_NE(said, shown.end()) << "the start said nothing";
    EXPECT_NE(said->find("will not be saved there"), std::string::npos) << *said;
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(Autosave()))) << "the link was replaced or deleted";
    EXPECT_EQ(fs::read_symlink(Autosave()), target);
    const std::string settings = testenv::ReadBytes(platform::Paths::configFile());
    if (kind.turnedOff) {
      EXPECT_EQ(settings.find("NotWrittenAtEnd"), std::string::npos) << settings;
    } else {
      EXPECT_NE(settings.find("NotWrittenAtEnd1=" + Autosave().string()), std::string::npos) << settings;
    }
    std::error_code ec;
    fs::remove(Autosave(), ec);
  }
}

// A fixture network the window's fixture simulator picked in the data folder is kept as a
// client's load of the same file keeps it: the next start finds it there however that start
// reaches the folder (the folder moved as a whole), in the autosave and in a state a client
// loads, as it finds the cable list.
TEST_F(OwnFiles, AFixtureNetworkPickedInTheWindowIsFoundWhereverTheDataFolderIsNext) {
  const fs::path real = Outside() / "real";
  const fs::path moved = Outside() / "moved";
  fs::create_directories(real / "FixtureSim");
  testenv::WriteBytes(real / "FixtureSim" / "net.s2p",
                      "# MHz S RI R 50\n100 0.1 0 0.9 0 0.9 0 0.1 0\n1100 0.1 0 0.9 0 0.9 0 0.1 0\n");
  ui::ScriptedMessageBox boxes([](const std::string& m) { ADD_FAILURE() << m; });
  {
    const RootSpelled spelled(real);
    RunProgram([&](TScpiServer& server) {
      ScpiTestClient c(server);
      TRange& range = *MainFrm->GetView(0)->Range;
      // As the fixture simulator dialog loads the file its browser gives.
      range.LoadEmbeddingFile(0, (real / "FixtureSim" / "net.s2p").string());
      ASSERT_TRUE(range.EmbNetwork[0].HoldsData());
      Step(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"fixt\"", "");
      MainFrm->SetAutosave(true);
    });
  }
  fs::rename(real, moved);
  {
    const RootSpelled spelled(moved);
    RunProgram([&](TScpiServer& server) {
      ScpiTestClient c(server);
      TRange& range = *MainFrm->GetView(0)->Range;
      EXPECT_TRUE(range.EmbNetwork[0].HoldsData()) << "the autosave's network, kept as " << range.EmbFile[0];
      Step(c, "MMEM:LOAD:STAT \"fixt\"", "");
      EXPECT_TRUE(range.EmbNetwork[0].HoldsData()) << "the state's network, kept as " << range.EmbFile[0];
    });
  }
  EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0];
}

// A kit standard's data file picked in the kit editor from the data folder is kept so that the
// kit, stored in the data folder, reads it there again once the folder is moved as a whole: at
// the next start and in a client's load of the kit.
TEST_F(OwnFiles, AKitStandardsFilePickedInTheWindowIsFoundWhereverTheDataFolderIsNext) {
  const fs::path real = Outside() / "real";
  const fs::path moved = Outside() / "moved";
  fs::create_directories(real / "FixtureSim");
  testenv::WriteBytes(real / "FixtureSim" / "open.s1p", "# MHz S RI R 50\n0.1 0.99 0\n20000 0.9 -0.1\n");
  {
    const RootSpelled spelled(real);
    RunProgram([&](TScpiServer& server) {
      ScpiTestClient c(server);
      TCalStd& open = *CalKitsModule->GetKits().GetItem(0)->GetStandard(1);
      // As the kit editor takes the file its browser gives.
      open.SetTouchstoneFile((real / "FixtureSim" / "open.s1p").string());
      open.SetUseDatabaseStd(true);
      ASSERT_TRUE(open.GetUseDatabaseStd());
      Step(c, "MMEM:STOR:CKIT 1,\"db\"", "");
    });
  }
  fs::rename(real, moved);
  {
    const RootSpelled spelled(moved);
    RunProgram([&](TScpiServer& server) {
      ScpiTestClient c(server);
      TCalStd& open = *CalKitsModule->GetKits().GetItem(0)->GetStandard(1);
      EXPECT_TRUE(open.GetUseDatabaseStd()) << "the kit the start read, kept as " << open.GetTouchstoneFile();
      Step(c, "MMEM:LOAD:CKIT 1,\"db\"", "");
      EXPECT_TRUE(open.GetUseDatabaseStd()) << "the standard's file, kept as " << open.GetTouchstoneFile();
    });
  }
}

}  // namespace own_files
