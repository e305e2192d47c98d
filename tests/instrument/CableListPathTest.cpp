// Where the cable list that a state file names is read from and written to: only the file's
// name counts, inside the cable folder, so a state file cannot make the program overwrite a
// file elsewhere; and what is refused in the list's place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "common/FileBytes.h"
#include "common/TestEnv.h"
#include "instrument/CableStds.h"
#include "instrument/ScannerModule.h"
#include "model/ClientLoad.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

using testenv::ReadBytes;
using testenv::WriteBytes;
using testenv::Snapshot;

const char* const kSection = "ScannerModule";
const std::string kPrecious = "a user's document, not a cable list\n";
const std::string kTwoCables =
    "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=A\r\nVelocity0=0.5\r\nCableLoss0=1\r\n"
    "CableName1=B\r\nVelocity1=0.25\r\nCableLoss1=2\r\n";
// A list of the name a pick has, somewhere the pick does not lead: read or written in its place,
// it shows.
const std::string kDecoy =
    "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=A\r\nVelocity0=0.5\r\nCableLoss0=1\r\n"
    "CableName1=Decoy\r\nVelocity1=0.25\r\nCableLoss1=2\r\n";

class CableListPath : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(Cable());
    fs::remove_all(Outside());
    fs::create_directories(Outside() / "cwd");
    module.Log = [this](const std::string& m) { logged.push_back(m); };
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Cable(), ec);
    fs::remove_all(Outside(), ec);
  }

  static fs::path Root() { return testenv::Root() / "home"; }
  static fs::path Cable() { return Root() / "Cable"; }
  static fs::path Outside() { return testenv::Root() / "outside"; }
  // What a state remembers of a list it could not load: none, so no save writes one.
  static std::string None() { return std::string(); }
  static std::string Kept(const std::string& name) { return (Cable() / name).string(); }
  // How a state names a list: relative to the data root when below it.
  static std::string InState(const std::string& path) {
    const fs::path relative = fs::path(path).lexically_relative(Root());
    return relative.empty() || *relative.begin() == ".." ? path : relative.string();
  }
  static std::map<std::string, std::string> CableFiles() {
    return fs::exists(Cable()) ? Snapshot(Cable()) : std::map<std::string, std::string>{};
  }

  // A fresh module that loads a state naming `stored` as its cable list; its messages go to
  // `logged`, emptied first.
  std::unique_ptr<TScannerModule> LoadStateNaming(const std::string& stored) {
    TMemIniFile state;
    state.WriteString(kSection, "CableListFile", stored);
    auto m = std::make_unique<TScannerModule>();
    logged.clear();
    m->Log = [this](const std::string& s) { logged.push_back(s); };
    m->LoadState(state);
    return m;
  }

  // What a state saved after the window picked `picked` keeps as the list's name ("" where the
  // pick is not read, which fails the test).
  std::string KeptAfterPicking(const std::string& picked) {
    TScannerModule m;
    m.Log = [this](const std::string& s) { logged.push_back(s); };
    if (!m.LoadCableList(picked)) {
      ADD_FAILURE() << "the pick " << picked << " is not read";
      return {};
    }
    TMemIniFile saved;
    if (!m.SaveState(saved).ok) {
      ADD_FAILURE() << "the state is not saved";
      return {};
    }
    return saved.ReadString(kSection, "CableListFile", "");
  }

  // The next load of a state keeping `stored` reads the list at `expected` ("B" its last
  // cable), without a word.
  void ExpectTheNextLoadReads(const std::string& stored, const fs::path& expected) {
    const std::unique_ptr<TScannerModule> next = LoadStateNaming(stored);
    EXPECT_TRUE(logged.empty()) << "kept as " << stored << ": " << logged[0];
    if (next->CableListFile.empty()) {
      ADD_FAILURE() << "kept as " << stored << ", the list is not found";
      return;
    }
    EXPECT_TRUE(fs::equivalent(next->CableListFile, expected))
        << "kept as " << stored << ", read from " << next->CableListFile;
    EXPECT_EQ("B", next->CableStds[next->CableStds.Count() - 1].GetName()) << "kept as " << stored;
  }

  // The window's read of a picked list: a refusal, or the list said to be gone, fails the test.
  static bool ReadThePick(TScannerModule& m, const std::string& picked) {
    try {
      if (m.LoadCableList(picked)) return true;
      ADD_FAILURE() << "said to be gone, read as " << m.CableListFile;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused when read: " << e.what();
    }
    return false;
  }

  // The user changes the last cable's loss and saves the list by the name it was picked by. What
  // the save said where it refused (refused and said is an answer too), empty where it wrote.
  static std::string ChangeAndSaveByTheSameName(TScannerModule& m, const std::string& picked) {
    m.CableStds[m.CableStds.Count() - 1].Loss = 0.125;
    try {
      m.SaveCableList(picked);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  TScannerModule module;
  std::vector<std::string> logged;
};

TEST_F(CableListPath, AStateNamesAListOnlyByItsFileNameInTheCableFolder) {
  struct Case {
    std::string stored;
    std::function<void()> setUp;
    std::string remembered;  // where the next state save writes the table; empty: nowhere
    int entries;             // of the table after the load ("User Defined" put before the two cables)
    size_t messages;
    // The list the next state save names when it writes no table: one that could not be read
    // keeps its name in the cable folder, for when it is back.
    std::string away = None();
  };
  const std::string victim = (Outside() / "victim.cbl").string();
  const std::vector<Case> cases = {
      // A file outside the data root, a document or even a real list, is never taken.
      {victim, [&] { WriteBytes(victim, kPrecious); }, None(), 14, 1, Kept("victim.cbl")},
      {victim, [&] { WriteBytes(victim, kTwoCables); }, None(), 14, 1, Kept("victim.cbl")},
      // The same file name inside the cable folder is.
      {victim, [&] { WriteBytes(victim, kPrecious); WriteBytes(Cable() / "victim.cbl", kTwoCables); },
       (Cable() / "victim.cbl").string(), 3, 1},
      {"../victim.cbl", [&] { WriteBytes(victim, kPrecious); }, None(), 14, 1, Kept("victim.cbl")},
      {"../../outside/victim", [&] { WriteBytes(victim, kPrecious); }, None(), 14, 1, Kept("victim.cbl")},
      {"C:\\x\\y.cbl", [&] { WriteBytes(Cable() / "y.cbl", kTwoCables); }, (Cable() / "y.cbl").string(), 3, 1},
      {"C:\\x\\y.cbl", [] {}, None(), 14, 1, Kept("y.cbl")},
      // A state of another computer, whose data folder was named with a "." or ".." (as earlier
      // versions kept it), names a folder this one lacks: it still lies outside the data folder.
      {(Outside() / "gone" / "." / "y.cbl").string(), [&] { WriteBytes(Cable() / "y.cbl", kTwoCables); },
       (Cable() / "y.cbl").string(), 3, 1},
      {(Outside() / "gone" / ".." / "y.cbl").string(), [&] { WriteBytes(Cable() / "y.cbl", kTwoCables); },
       (Cable() / "y.cbl").string(), 3, 1},
      // Names the program writes itself come back unchanged and without a word.
      {"mylist", [&] { WriteBytes(Cable() / "mylist.cbl", kTwoCables); }, (Cable() / "mylist.cbl").string(), 3, 0},
      {(Cable() / "mylist.cbl").string(), [&] { WriteBytes(Cable() / "mylist.cbl", kTwoCables); },
       (Cable() / "mylist.cbl").string(), 3, 0},
      {"no-such-list", [] {}, None(), 14, 1, Kept("no-such-list.cbl")},
      // A list refused for what it holds keeps its name, and its bytes.
      {"cut", [&] { WriteBytes(Cable() / "cut.cbl", kTwoCables.substr(0, 40)); }, None(), 14, 1, Kept("cut.cbl")},
      // No usable file name at all.
      {"x/..", [] {}, None(), 14, 1},
      {"C:\\", [] {}, None(), 14, 1},
      {std::string("list\0.cbl", 9), [] {}, None(), 14, 1},
      {std::string(5000, 'n'), [] {}, None(), 14, 1},
  };
  const fs::path previous = fs::current_path();
  fs::current_path(Outside() / "cwd");  // where "../" names used to lead
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.substr(0, 60));
    fs::remove_all(Cable());
    fs::remove(victim);
    c.setUp();
    const auto outsideBefore = Snapshot(Outside());
    const std::unique_ptr<TScannerModule> loaded = LoadStateNaming(c.stored);
    TScannerModule& m = *loaded;
    EXPECT_EQ(m.CableListFile, c.remembered);
    EXPECT_EQ(m.CableStds.Count(), c.entries);
    EXPECT_EQ(logged.size(), c.messages) << (logged.empty() ? "" : logged[0]);
    for (const std::string& message : logged) EXPECT_EQ(message.find('\0'), std::string::npos);

    const auto cableBefore = CableFiles();
    TMemIniFile saved;
    ASSERT_TRUE(m.SaveState(saved).ok);
    EXPECT_EQ(saved.ReadString(kSection, "CableListFile", ""), InState(c.remembered.empty() ? c.away : c.remembered));
    if (!c.remembered.empty()) {
      EXPECT_TRUE(fs::is_regular_file(c.remembered));
    } else {
      EXPECT_EQ(CableFiles(), cableBefore) << "no table is written for a list that was not read";
    }
    EXPECT_EQ(Snapshot(Outside()), outsideBefore) << "nothing outside the data root was written";
  }
  fs::current_path(previous);
}

TEST_F(CableListPath, WhatIsNoCableListFileIsRefusedWithoutWaiting) {
  fs::create_directories(Cable() / "folder.cbl");
  ASSERT_EQ(::mkfifo((Cable() / "pipe.cbl").c_str(), 0600), 0);
  {
    int fd = ::open((Cable() / "huge.cbl").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 300ll << 20), 0);  // sparse: no disk used
    ::close(fd);
  }
  struct Case {
    const char* name;
    const char* why;
  };
  for (const Case& c : {Case{"folder", "folder"}, Case{"pipe", "not a regular file"}, Case{"huge", "larger than 4 MB"}}) {
    SCOPED_TRACE(c.name);
    const TCableStds before = module.CableStds;
    try {
      module.LoadCableList(c.name);
      ADD_FAILURE() << "no error";
    } catch (const EAbort& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(c.name) + ".cbl"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    EXPECT_EQ(module.CableStds, before);

    // Named in a state: one message, and the save writes no list at all, not over it.
    const std::unique_ptr<TScannerModule> loaded = LoadStateNaming(c.name);
    TScannerModule& m = *loaded;
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(c.why), std::string::npos) << logged[0];
    EXPECT_EQ(m.CableListFile, None());
  }
  EXPECT_EQ(fs::file_size(Cable() / "huge.cbl"), 300ull << 20);
  EXPECT_TRUE(fs::is_fifo(Cable() / "pipe.cbl"));
}

// A state whose cable list cannot be loaded leaves every existing file alone: the user's own
// "noname.cbl" (the name the file browser offers) and the list the state named survive the
// next state save, and the message says the list was not found.
TEST_F(CableListPath, CableFallbackKeepsUserFile) {
  const std::string precious = kTwoCables + "CableName2=mine\r\n";
  const fs::path userFile = Cable() / "noname.cbl";
  struct Case {
    std::string stored;
    std::function<void()> setUp;
    const char* why;
    std::string named;  // what the next save names, for when the list is back; no table is written
  };
  const std::vector<Case> cases = {
      {"missing.cbl", [] {}, "is refused: it does not exist", Kept("missing.cbl")},
      {"../x.cbl", [] {}, "is refused: it does not exist", Kept("x.cbl")},
      {"C:\\x\\y.cbl", [] {}, "is refused: it does not exist", Kept("y.cbl")},
      {"x/..", [] {}, "no usable file name", None()},
      {"folder", [&] { fs::create_directories(Cable() / "folder.cbl"); }, "folder", Kept("folder.cbl")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    fs::remove_all(Cable());
    WriteBytes(userFile, precious);
    c.setUp();
    const auto before = Snapshot(Cable());
    const std::unique_ptr<TScannerModule> loaded = LoadStateNaming(c.stored);
    TScannerModule& m = *loaded;
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(c.why), std::string::npos) << logged[0];
    EXPECT_TRUE(m.CableListFile.empty()) << m.CableListFile;

    // The next save (or the autosave at exit) writes the state and no cable list.
    TMemIniFile saved;
    ASSERT_TRUE(m.SaveState(saved).ok);
    EXPECT_EQ(saved.ReadString(kSection, "CableListFile", "?"), InState(c.named));
    EXPECT_EQ(ReadBytes(userFile), precious);
    EXPECT_EQ(Snapshot(Cable()), before);
  }
}

// Restoring a list whose first entry is a real cable keeps "User Defined" at index 0, so a
// velocity or loss typed in the DTF settings never overwrites the stored cable; a list that
// starts with "User Defined" (as the program saves it) is taken as it is.
TEST_F(CableListPath, CableRestoreKeepsUserDefined) {
  const std::string realFirst =
      "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=RG58\r\nVelocity0=0.66\r\nCableLoss0=0.5\r\n"
      "CableName1=RG8\r\nVelocity1=0.8\r\nCableLoss1=0.2\r\n";
  const std::string userFirst =
      "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=User Defined\r\nVelocity0=0.7\r\n"
      "CableLoss0=0.1\r\nCableName1=RG8\r\nVelocity1=0.8\r\nCableLoss1=0.2\r\n";
  WriteBytes(Cable() / "real.cbl", realFirst);
  WriteBytes(Cable() / "user.cbl", userFirst);

  module.SetVelocityFactor(0.9);
  ASSERT_TRUE(module.LoadCableList("real"));
  ASSERT_EQ(module.CableStds.Count(), 3);
  EXPECT_EQ(module.CableStds[0].GetName(), "User Defined");
  EXPECT_EQ(module.CableStds[0].Velocity, 0.9);
  EXPECT_EQ(module.CableStds[1].GetName(), "RG58");
  EXPECT_EQ(module.CableStds[2].GetName(), "RG8");

  // A velocity and a loss typed in the DTF settings land in entry 0, the cable stays.
  module.SetVelocityFactor(0.5);
  module.SetCableLoss(3.0);
  EXPECT_EQ(module.CableStds[0].Velocity, 0.5);
  EXPECT_EQ(module.CableStds[0].Loss, 3.0);
  EXPECT_EQ(module.CableStds[1].Velocity, 0.66);
  EXPECT_EQ(module.CableStds[1].Loss, 0.5);

  // Saved and restored again, the list does not grow.
  module.SaveCableList("again");
  ASSERT_TRUE(module.LoadCableList("again"));
  EXPECT_EQ(module.CableStds.Count(), 3);

  ASSERT_TRUE(module.LoadCableList("user"));
  ASSERT_EQ(module.CableStds.Count(), 2);
  EXPECT_EQ(module.CableStds[0].GetName(), "User Defined");
  EXPECT_EQ(module.CableStds[0].Velocity, 0.7);
}

}  // namespace

namespace {

// A list away while a state is loaded and saved again comes back with the state's choice from it
// once the list is back; a cable the user chose meanwhile is what the state then keeps.
TEST_F(CableListPath, MissingCompanionKeptAsSetAwayListComesBack) {
  for (const bool userChose : {false, true}) {
    SCOPED_TRACE(userChose ? "the user chose a cable meanwhile" : "nothing chosen meanwhile");
    fs::remove_all(Cable());
    TMemIniFile state;
    state.WriteString(kSection, "CableListFile", (Cable() / "mine.cbl").string());
    state.WriteInteger(kSection, "CableStdIndex", 2);  // cable B of the list
    TMemIniFile saved;
    {
      TScannerModule away;
      away.LoadState(state);  // the list is not there
      EXPECT_EQ(away.CableStds.Count(), 14);
      if (userChose) away.SelectCableStd(1);
      ASSERT_TRUE(away.SaveState(saved).ok);
    }
    EXPECT_FALSE(fs::exists(Cable() / "mine.cbl")) << "no table was written in the list's place";
    EXPECT_EQ(saved.ReadString(kSection, "CableListFile", ""), "Cable/mine.cbl");
    EXPECT_EQ(saved.ReadInteger(kSection, "CableStdIndex", -1), userChose ? 1 : 2);

    WriteBytes(Cable() / "mine.cbl", kTwoCables);
    TScannerModule back;
    back.LoadState(saved);
    EXPECT_EQ(back.CableListFile, (Cable() / "mine.cbl").string());
    EXPECT_EQ(back.CableStds.Count(), 3);
    EXPECT_EQ(back.GetCableStdIndex(), userChose ? 1 : 2);
    EXPECT_EQ(ReadBytes(Cable() / "mine.cbl"), kTwoCables);
  }
}

}  // namespace

namespace {

// A cable list that a state names is written back with every entry it had and no other: the
// "User Defined" entry the program puts before a list whose first entry is a cable takes no
// cable's place and never goes into the file; a list saved in a Russian run starts with that
// entry in Russian, which an English run takes as the user's entry too. Unchanged, the list is
// not written at all.
class WhatWasReadIsWrittenBackWhole : public CableListPath {};

TEST_F(WhatWasReadIsWrittenBackWhole, ACableListAStateNames) {
  struct TCase {
    const char* what;
    std::function<TCableStds()> list;  // the list as its file holds it
    bool ownFirst;                     // the program puts its own entry 0 before it
  };
  const TCase cases[] = {
      {"1,000 cables",
       [] {
         TCableStds t;
         for (int i = 0; i < TCableStds::MaxCount; ++i) t.Add(TCableStd("Cable " + std::to_string(i), 0.66, 0.001 * i, 1000));
         return t;
       },
       true},
      {"saved in a Russian run", [] { return TCableStds::BuiltIn("Пользовательский"); }, false},
      {"written by hand, two cables",
       [] {
         TCableStds t;
         t.Add(TCableStd("A", 0.5, 1, 1000));
         t.Add(TCableStd("B", 0.25, 2, 1000));
         return t;
       },
       true},
  };
  const auto fileTable = [](const fs::path& path) {
    TMemIniFile ini;
    ini.LoadFromBytes(ReadBytes(path));
    return TCableStds::LoadFromIni(ini);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Cable());
    const TCableStds list = c.list();
    TMemIniFile file;
    list.SaveToIni(file);
    const fs::path path = Cable() / "mine.cbl";
    WriteBytes(path, file.SaveToBytes());
    const std::string bytes = ReadBytes(path);

    const std::unique_ptr<TScannerModule> loaded = LoadStateNaming(path.string());
    TScannerModule& m = *loaded;
    EXPECT_TRUE(logged.empty()) << logged.front();
    ASSERT_EQ(m.CableStds.Count(), list.Count() + (c.ownFirst ? 1 : 0));
    EXPECT_EQ(m.CableStds[m.CableStds.Count() - 1], list[list.Count() - 1]) << "the last cable is there";
    EXPECT_EQ(m.CableStds[0].GetName(), c.ownFirst ? "User Defined" : list[0].GetName());

    // Saved unchanged (a velocity typed in the DTF settings goes into the program's own entry,
    // which the list does not hold): the file stays as it is.
    if (c.ownFirst) m.SetVelocityFactor(0.8);
    TMemIniFile state;
    ASSERT_TRUE(m.SaveState(state).ok);
    EXPECT_EQ(ReadBytes(path), bytes);

    // A cable edited: the file holds every entry it had, that one changed, and nothing more.
    m.CableStds[m.CableStds.Count() - 1].Loss = 0.125;
    ASSERT_TRUE(m.SaveState(state).ok);
    TCableStds expected = list;
    expected[expected.Count() - 1].Loss = 0.125;
    EXPECT_EQ(fileTable(path), expected);
  }
}

}  // namespace

// The data folder reached by another spelling (a link to it, as the browser's drives or a
// folder of the user's lead there): a list picked below it is below it all the same. The
// state keeps its name relative to the data folder, which the window judged the pick by, and
// the next start finds the list there, without a word, whatever links of the user's own lie
// on its way (a folder of it, or the list itself, a link into a synced folder).
TEST_F(CableListPath, AListPickedThroughALinkToTheDataFolderIsFoundByTheNextStart) {
  struct Case {
    const char* name;
    std::string below;  // the list's name below the data folder
    fs::path link;      // made a link into the synced folder, where the list lies; none: a plain file
  };
  const fs::path alias = Outside() / "alias";
  const fs::path synced = Outside() / "synced";
  const std::vector<Case> cases = {
      {"a plain file of the cable folder", "Cable/plain.cbl", {}},
      {"a folder of the cable folder that is a link", "Cable/bench/mine.cbl", Cable() / "bench"},
      {"a list that is a link", "Cable/linked.cbl", Cable() / "linked.cbl"},
  };
  fs::create_directory_symlink(Root(), alias);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Cable());
    fs::remove_all(synced);
    fs::create_directories(synced);
    fs::create_directories(Cable());
    if (c.link.empty()) {
      WriteBytes(Root() / c.below, kTwoCables);
    } else if (c.link.filename() == fs::path(c.below).filename()) {
      WriteBytes(synced / c.link.filename(), kTwoCables);
      fs::create_symlink(synced / c.link.filename(), c.link);
    } else {
      WriteBytes(synced / fs::path(c.below).filename(), kTwoCables);
      fs::create_directory_symlink(synced, c.link);
    }
    // Picked in the window through the other spelling.
    const std::string picked = (alias / c.below).string();
    TScannerModule m;
    m.Log = [this](const std::string& s) { logged.push_back(s); };
    ASSERT_TRUE(m.LoadCableList(picked));
    EXPECT_EQ(c.below, TScannerModule::KeptListName(picked)) << "what the window judges";
    TMemIniFile saved;
    ASSERT_TRUE(m.SaveState(saved).ok);
    const std::string stored = saved.ReadString(kSection, "CableListFile", "");
    EXPECT_EQ(c.below, stored) << "what the state keeps";
    // The next start.
    const std::unique_ptr<TScannerModule> next = LoadStateNaming(stored);
    EXPECT_TRUE(logged.empty()) << logged[0];
    if (next->CableListFile.empty()) {
      ADD_FAILURE() << "the list picked is not found";
      continue;
    }
    EXPECT_TRUE(fs::equivalent(next->CableListFile, Root() / c.below)) << next->CableListFile;
    EXPECT_EQ("B", next->CableStds[next->CableStds.Count() - 1].GetName());
  }
  fs::remove(alias);
}

// A list the user keeps in the data folder itself, not in a folder of it, picked in the window:
// the state names it relative to the data folder, by its file name alone, and the next start
// must find that list, not the cable folder's list of that name (another list, which a later
// save would write over), nor say that it is gone.
TEST_F(CableListPath, AListPickedInTheDataFolderItselfIsFoundThereByTheNextStart) {
  const fs::path picked = Root() / "lab.cbl";
  for (const bool decoyThere : {false, true}) {
    SCOPED_TRACE(decoyThere ? "a list of that name in the cable folder" : "none in the cable folder");
    fs::remove_all(Cable());
    fs::create_directories(Cable());
    WriteBytes(picked, kTwoCables);
    if (decoyThere) WriteBytes(Cable() / "lab.cbl", kDecoy);
    const std::string stored = KeptAfterPicking(picked.string());
    EXPECT_EQ(TScannerModule::KeptListName(picked.string()), stored) << "the window judges what the state keeps";
    const std::unique_ptr<TScannerModule> next = LoadStateNaming(stored);
    EXPECT_TRUE(logged.empty()) << logged[0];
    EXPECT_EQ(picked.string(), next->CableListFile);
    EXPECT_EQ("B", next->CableStds[next->CableStds.Count() - 1].GetName());
    // Edited by hand with a backslash, which counts as '/' in every name, it is the same list.
    const std::unique_ptr<TScannerModule> edited = LoadStateNaming(".\\lab.cbl");
    EXPECT_EQ(picked.string(), edited->CableListFile) << "'.\\lab.cbl'";
  }
  fs::remove(picked);
}

// A list the user keeps in the data folder, picked in the window: the state keeps a name that the
// next start reads as that very list, whichever way that start reaches the data folder: the
// folder a link, given by its link one run and by its own path the next; the list itself a link
// of the user's into a synced folder; the data folder moved as a whole. A list at the folder's
// top is kept as well as one in a folder of it; a list of that name in the cable folder is
// another list, which a later save would write over.
TEST_F(CableListPath, AListKeptInTheDataFolderIsFoundWhicheverWayTheNextStartReachesTheFolder) {
  struct Case {
    const char* name;
    std::string below;  // the list's name below the data folder
    bool listIsLink;    // a link into the synced folder, where the list lies
    const char* pickHome;
    const char* nextHome;
  };
  const fs::path real = Outside() / "real";
  const fs::path alias = Outside() / "alias";  // a link to real
  const fs::path moved = Outside() / "moved";  // real, moved
  const fs::path synced = Outside() / "synced";
  const std::vector<Case> cases = {
      {"at the top, picked through the link, next start by the folder's path", "lab.cbl", false, "alias", "real"},
      {"at the top, a link, picked through the link, next start by the folder's path", "lab.cbl", true, "alias", "real"},
      {"at the top, a link, picked by the folder's path, next start through the link", "lab.cbl", true, "real", "alias"},
      {"at the top, the folder moved", "lab.cbl", false, "real", "moved"},
      {"in a folder, a link, picked through the link, next start by the folder's path", "sub/lab.cbl", true, "alias",
       "real"},
      {"in a folder, the folder moved", "sub/lab.cbl", false, "real", "moved"},
  };
  const auto home = [&](const char* which) { return Outside() / which; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& p : {real, alias, moved, synced}) fs::remove_all(p);
    fs::create_directories(real / "Cable");
    fs::create_directories(synced);
    fs::create_directory_symlink(real, alias);
    WriteBytes(real / "Cable" / "lab.cbl", kDecoy);
    if (c.listIsLink) {
      WriteBytes(synced / "lab.cbl", kTwoCables);
      fs::create_directories((real / c.below).parent_path());
      fs::create_symlink(synced / "lab.cbl", real / c.below);
    } else {
      WriteBytes(real / c.below, kTwoCables);
    }
    ::setenv("TERVAN_HOME", home(c.pickHome).c_str(), 1);
    const std::string picked = (home(c.pickHome) / c.below).string();
    EXPECT_TRUE(TScannerModule::KeptListRefusal(picked).empty()) << "the window takes the pick";
    const std::string stored = KeptAfterPicking(picked);
    if (std::string(c.nextHome) == "moved") {
      fs::remove(alias);
      fs::rename(real, moved);
    }
    ::setenv("TERVAN_HOME", home(c.nextHome).c_str(), 1);
    ExpectTheNextLoadReads(stored, home(c.nextHome) / c.below);
    ::setenv("TERVAN_HOME", Root().c_str(), 1);
  }
  for (const fs::path& p : {real, alias, moved, synced}) fs::remove_all(p);
}

// A state of an earlier version names its list by an absolute path, through a spelling of the
// data folder that is not today's (a link to it). The list is found below the data folder where
// that path leads, also when it is a link of the user's into a synced folder (which the program
// writes through), as the same list named below the data folder is.
TEST_F(CableListPath, AnEarlierStatesAbsoluteNameThroughALinkToTheDataFolderFindsTheList) {
  struct Case {
    const char* name;
    std::string below;
    bool listIsLink;
  };
  const fs::path alias = Outside() / "alias";
  const fs::path synced = Outside() / "synced";
  const std::vector<Case> cases = {
      {"a plain list in a folder", "sub/lab.cbl", false},
      {"a list in a folder that is a link", "sub/lab.cbl", true},
      {"a list at the top that is a link", "lab.cbl", true},
  };
  fs::create_directory_symlink(Root(), alias);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Cable());
    fs::remove_all(Root() / "sub");
    fs::remove(Root() / "lab.cbl");
    fs::remove_all(synced);
    fs::create_directories(synced);
    fs::create_directories((Root() / c.below).parent_path());
    if (c.listIsLink) {
      WriteBytes(synced / "lab.cbl", kTwoCables);
      fs::create_symlink(synced / "lab.cbl", Root() / c.below);
    } else {
      WriteBytes(Root() / c.below, kTwoCables);
    }
    const std::string stored = (alias / c.below).string();
    ExpectTheNextLoadReads(stored, Root() / c.below);
  }
  fs::remove_all(Root() / "sub");
  fs::remove(Root() / "lab.cbl");
  fs::remove(alias);
  fs::remove_all(synced);
}

// A link of the user's outside the data folder to a folder inside it (a "cables" shortcut on the
// desktop to the data folder's "sub"), the list there perhaps a link of the user's into a synced
// folder: the pick through the shortcut is the list below the data folder, as the same pick
// through a link to the data folder itself is. The window takes it and the state's next load
// reads that very list, not a list of that name in the cable folder, which a later save would
// write over.
TEST_F(CableListPath, AListPickedThroughALinkToAFolderOfTheDataFolderIsFoundByTheNextLoad) {
  struct Case {
    const char* name;
    const char* shortcutTo;  // the folder below the data folder the shortcut names
    std::string below;       // the list's name below the data folder
    bool listIsLink;         // a link into the synced folder, where the list lies
  };
  const fs::path shortcut = Outside() / "cables";
  const fs::path synced = Outside() / "synced";
  const std::vector<Case> cases = {
      {"a plain list", "sub", "sub/lab.cbl", false},
      {"a list that is a link", "sub", "sub/lab.cbl", true},
      {"a list that is a link, in a folder of the folder", "sub", "sub/deeper/lab.cbl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Cable());
    fs::remove_all(Root() / "sub");
    fs::remove(shortcut);
    fs::remove_all(synced);
    fs::create_directories(synced);
    WriteBytes(Cable() / "lab.cbl", kDecoy);
    fs::create_directories((Root() / c.below).parent_path());
    if (c.listIsLink) {
      WriteBytes(synced / "lab.cbl", kTwoCables);
      fs::create_symlink(synced / "lab.cbl", Root() / c.below);
    } else {
      WriteBytes(Root() / c.below, kTwoCables);
    }
    fs::create_directory_symlink(Root() / c.shortcutTo, shortcut);
    const std::string picked = (shortcut / fs::path(c.below).lexically_relative(c.shortcutTo)).string();
    const TReason refused = TScannerModule::KeptListRefusal(picked);
    EXPECT_TRUE(refused.empty()) << "the window refuses the pick " << picked << ": " << refused.English;
    const std::string stored = KeptAfterPicking(picked);
    ExpectTheNextLoadReads(stored, Root() / c.below);
  }
  fs::remove_all(Root() / "sub");
  fs::remove(shortcut);
  fs::remove_all(synced);
}

// A shortcut of the user's outside the data folder to a link of the data folder: to "sub", a
// folder of it that the user moved into a synced folder and left a link in its place, or to a
// list of it that is such a link. The pick through the shortcut is that folder's (that list's)
// entry below the data folder, as the same pick through a link to the data folder itself is:
// the window takes it and the state's next load reads that very list without a word, not the
// cable folder's list of that file name, which a later save would write over.
TEST_F(CableListPath, AListPickedThroughALinkToALinkOfTheDataFolderIsFoundByTheNextLoad) {
  struct Case {
    const char* name;
    fs::path shortcut;         // the user's link outside the data folder
    fs::path shortcutTo;       // the entry of the data folder it names, itself a link into the synced folder
    std::string picked;        // below the shortcut
  };
  const fs::path synced = Outside() / "synced";
  const std::string below = "sub/lab.cbl";
  const std::vector<Case> cases = {
      {"a shortcut to a folder of the data folder that is a link", Outside() / "cables", Root() / "sub", "lab.cbl"},
      {"a shortcut to a list of the data folder that is a link", Outside() / "lab.cbl", Root() / "sub" / "lab.cbl", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Cable());
    fs::remove_all(Root() / "sub");
    fs::remove_all(Outside());
    fs::create_directories(synced);
    WriteBytes(Cable() / "lab.cbl", kDecoy);
    WriteBytes(synced / "lab.cbl", kTwoCables);
    if (c.shortcutTo == Root() / "sub") {
      fs::create_directory_symlink(synced, Root() / "sub");
      fs::create_directory_symlink(Root() / "sub", c.shortcut);
    } else {
      fs::create_directories(Root() / "sub");
      fs::create_symlink(synced / "lab.cbl", c.shortcutTo);
      fs::create_symlink(c.shortcutTo, c.shortcut);
    }
    const std::string picked = c.picked.empty() ? c.shortcut.string() : (c.shortcut / c.picked).string();
    const TReason refused = TScannerModule::KeptListRefusal(picked);
    if (!refused.empty()) {
      // Refused where it is picked, with a reason, is an answer too: nothing is taken.
      continue;
    }
    const std::string stored = KeptAfterPicking(picked);
    ExpectTheNextLoadReads(stored, Root() / below);
  }
  fs::remove_all(Root() / "sub");
  fs::remove_all(Outside());
}

// A state of an earlier version names its list by an absolute path, which spells the data
// folder as that run did: with a doubled "/" after it (a data folder given with a trailing
// "/"), "." or ".." parts. Each names the same list below the data folder, and each finds it
// without a word, as the same spellings through a link to the data folder do; none is swapped
// for the cable folder's list of that file name, which a later save would write over.
TEST_F(CableListPath, AnEarlierStatesAbsoluteNameInAnySpellingOfTheDataFolderFindsTheList) {
  const fs::path alias = Outside() / "alias";
  const std::string root = Root().string();
  const std::string linked = alias.string();
  struct Case {
    std::string stored;
    std::string below;  // the list it names, below the data folder
  };
  const std::vector<Case> cases = {
      {root + "//sub/lab.cbl", "sub/lab.cbl"},
      {root + "//lab.cbl", "lab.cbl"},
      {root + "/sub/../sub/lab.cbl", "sub/lab.cbl"},
      {root + "/./sub/lab.cbl", "sub/lab.cbl"},
      {linked + "//sub/lab.cbl", "sub/lab.cbl"},
      {linked + "/sub/../sub/lab.cbl", "sub/lab.cbl"},
  };
  fs::create_directory_symlink(Root(), alias);
  fs::create_directories(Root() / "sub");
  WriteBytes(Root() / "sub" / "lab.cbl", kTwoCables);
  WriteBytes(Root() / "lab.cbl", kTwoCables);
  WriteBytes(Cable() / "lab.cbl", kDecoy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ExpectTheNextLoadReads(c.stored, Root() / c.below);
  }
  fs::remove_all(Root() / "sub");
  fs::remove(Root() / "lab.cbl");
  fs::remove(alias);
}

// A folder of the data folder that is a link of the user's to another folder of it ("current",
// pointed each year at that year's folder). A list picked through a link to the data folder
// ("alias/current/lab.cbl") is the pick of "current/lab.cbl", as the same pick by the data
// folder's own path is: the state keeps that name, not the folder the link pointed at then, and
// once the user points "current" at the next year's folder, the next load reads the list there,
// whichever way the list was picked.
TEST_F(CableListPath, AListPickedThroughALinkToTheDataFolderKeepsTheUsersLinksBelowIt) {
  const fs::path alias = Outside() / "alias";
  const std::string earlier =
      "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=A\r\nVelocity0=0.5\r\nCableLoss0=1\r\n"
      "CableName1=Last year\r\nVelocity1=0.25\r\nCableLoss1=2\r\n";
  fs::create_directory_symlink(Root(), alias);
  for (const fs::path& home : {Root(), alias}) {
    SCOPED_TRACE("picked through " + home.string());
    fs::remove_all(Root() / "2026");
    fs::remove_all(Root() / "2027");
    fs::remove(Root() / "current");
    fs::create_directories(Root() / "2026");
    fs::create_directories(Root() / "2027");
    WriteBytes(Root() / "2026" / "lab.cbl", earlier);
    WriteBytes(Root() / "2027" / "lab.cbl", kTwoCables);
    fs::create_directory_symlink(Root() / "2026", Root() / "current");
    const std::string picked = (home / "current" / "lab.cbl").string();
    EXPECT_EQ("current/lab.cbl", TScannerModule::KeptListName(picked)) << "what the window judges";
    TScannerModule m;
    ASSERT_TRUE(m.LoadCableList(picked));
    TMemIniFile saved;
    ASSERT_TRUE(m.SaveState(saved).ok);
    const std::string stored = saved.ReadString(kSection, "CableListFile", "");
    EXPECT_EQ("current/lab.cbl", stored) << "what the state keeps";
    // A year on.
    fs::remove(Root() / "current");
    fs::create_directory_symlink(Root() / "2027", Root() / "current");
    const std::unique_ptr<TScannerModule> next = LoadStateNaming(stored);
    EXPECT_TRUE(logged.empty()) << logged[0];
    EXPECT_EQ("B", next->CableStds[next->CableStds.Count() - 1].GetName()) << "kept as " << stored;
  }
  fs::remove_all(Root() / "2026");
  fs::remove_all(Root() / "2027");
  fs::remove(Root() / "current");
  fs::remove(alias);
}

namespace {

// A link of the user's outside the data folder whose target goes through a folder of the data
// folder that is itself a link (its "syn", moved into a synced folder), then up by "..": the
// system goes up from where that link leads, so the pick names the list beside the synced
// folder, not the data folder's list of that name. The window reads and writes the file the
// link leads to, or refuses the pick and says why; it never reads the data folder's list in
// its place (nor says that the picked list is gone), and a save never writes over that list.
TEST_F(CableListPath, AListPickedThroughALinkWhoseTargetGoesUpFromALinkIsTheFileItLeadsTo) {
  struct Case {
    const char* name;
    fs::path link;    // the user's link outside the data folder
    fs::path target;  // as the user wrote it
    fs::path picked;
    bool directory;
  };
  const fs::path synced = Outside() / "synced";
  const std::vector<Case> cases = {
      {"a list's link, its target absolute", Outside() / "short.cbl", Root() / "syn" / ".." / "lab.cbl",
       Outside() / "short.cbl", false},
      {"a list's link, its target relative", Outside() / "short.cbl", fs::path("../home/syn/../lab.cbl"),
       Outside() / "short.cbl", false},
      {"a folder's link", Outside() / "cables", Root() / "syn" / "..", Outside() / "cables" / "lab.cbl", true},
  };
  for (const Case& c : cases) {
    for (const bool decoyThere : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (decoyThere ? ", a list of that name in the data folder" : ", none there"));
      fs::remove_all(Outside());
      fs::remove(Root() / "syn");
      fs::remove(Root() / "lab.cbl");
      fs::create_directories(synced);
      fs::create_directory_symlink(synced, Root() / "syn");
      WriteBytes(Outside() / "lab.cbl", kTwoCables);
      if (decoyThere) WriteBytes(Root() / "lab.cbl", kDecoy);
      if (c.directory) {
        fs::create_directory_symlink(c.target, c.link);
      } else {
        fs::create_symlink(c.target, c.link);
      }
      ASSERT_EQ(kTwoCables, ReadBytes(c.picked)) << "the system reads the list beside the synced folder";
      if (const TReason refused = TScannerModule::KeptListRefusal(c.picked.string()); !refused.empty()) {
        // Refused where it is picked, with a reason, is an answer too: nothing is taken.
        continue;
      }
      TScannerModule m;
      if (!ReadThePick(m, c.picked.string())) continue;
      EXPECT_TRUE(fs::equivalent(m.CableListFile, c.picked)) << "read from " << m.CableListFile;
      EXPECT_EQ("B", m.CableStds[m.CableStds.Count() - 1].GetName()) << "read from " << m.CableListFile;
      EXPECT_EQ("", ChangeAndSaveByTheSameName(m, c.picked.string())) << "the save is refused";
      if (decoyThere) {
        EXPECT_EQ(kDecoy, ReadBytes(Root() / "lab.cbl")) << "the data folder's list was written over";
      }
    }
  }
  fs::remove(Root() / "syn");
  fs::remove(Root() / "lab.cbl");
}

}  // namespace

namespace {

// Lists the user keeps under names of every form (the extension in capitals, another extension
// after it, a trailing dot, a blank, none at all, nothing but the extension), in a folder of the
// data folder and outside it, picked in the window by their names as they lie: the pick is the
// file read, or it is refused for a reason that is true of that name. A name that ends in the
// extension is never told that a list is read by a name ending in it.
TEST_F(CableListPath, AListPickedByANameOfAnyFormIsTheFileReadOrRefusedForWhatItIs) {
  const std::vector<std::string> names = {"lab.cbl", "lab.CBL", "lab.cbl.bak", "lab.", "my lab.cbl", "lab", ".cbl"};
  for (const fs::path& folder : {Root() / "sub", Outside() / "lists"}) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name + " in " + folder.string());
      fs::remove_all(folder);
      fs::create_directories(folder);
      const fs::path picked = folder / name;
      WriteBytes(picked, kTwoCables);
      const TReason refused = TScannerModule::KeptListRefusal(picked.string());
      if (!refused.empty()) {
        const std::string extension = TCableStds::Extension;
        if (name.size() >= extension.size() && name.substr(name.size() - extension.size()) == extension) {
          EXPECT_EQ(refused.English.find("name ending in " + extension), std::string::npos)
              << "the reason is not true of the name: " << refused.English;
        }
        continue;
      }
      TScannerModule m;
      ASSERT_TRUE(m.LoadCableList(picked.string()));
      EXPECT_TRUE(fs::equivalent(m.CableListFile, picked)) << "read from " << m.CableListFile;
    }
    fs::remove_all(folder);
  }
}

}  // namespace

namespace {

// The data folder given with a ".." after a link of the user's ("$PWD/../data" from a shell
// whose folder is reached through a link, or "up/../data" named from the shell's folder): the
// system goes up from where that link leads, so the data folder is not the folder its name
// spells when ".." is taken away by the letters. A list the user keeps in that other folder,
// picked in the window or named by an earlier state's absolute name, is that list, or is refused
// and said; it is never the data folder's list of that name, which a save would then write over.
TEST_F(CableListPath, AListInTheFolderTheDataFoldersNameSpellsIsNotTheDataFoldersList) {
  const fs::path spelled = Outside() / "x";  // what the data folder's name spells, ".." taken away
  const std::string mine =
      "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=A\r\nVelocity0=0.5\r\nCableLoss0=1\r\n"
      "CableName1=Mine\r\nVelocity1=0.25\r\nCableLoss1=2\r\n";
  const fs::path picked = spelled / "lab.cbl";
  // The data folder as the other tests have it, whatever this one meets.
  struct HomeBack {
    fs::path folder = fs::current_path();
    ~HomeBack() {
      ::setenv("TERVAN_HOME", Root().c_str(), 1);
      fs::current_path(folder);
    }
  } homeBack;
  for (const bool relative : {false, true}) {
    for (const bool byState : {false, true}) {
      SCOPED_TRACE(std::string(byState ? "named by an earlier state's absolute name" : "picked in the window") +
                   (relative ? ", the data folder named from the shell's folder" : ""));
      fs::current_path(homeBack.folder);
      fs::remove_all(Outside());
      fs::remove_all(Root() / "a");
      fs::create_directories(Root() / "a");
      fs::create_directories(spelled);
      fs::create_directory_symlink(Root() / "a", spelled / "up");
      WriteBytes(picked, mine);
      WriteBytes(Root() / "lab.cbl", kTwoCables);
      if (relative) {
        fs::current_path(Outside());
        ::setenv("TERVAN_HOME", "x/up/..", 1);  // the data folder, Root() itself
      } else {
        ::setenv("TERVAN_HOME", (spelled / "up" / "..").c_str(), 1);  // the data folder, Root() itself
      }
      ASSERT_TRUE(fs::equivalent(platform::Paths::dataRoot(), Root()))
          << "the data folder is " << platform::Paths::dataRoot() << ", not the folder its name leads to";
      std::unique_ptr<TScannerModule> m;
      if (byState) {
        m = LoadStateNaming(picked.string());
      } else if (TScannerModule::KeptListRefusal(picked.string()).empty()) {
        m = std::make_unique<TScannerModule>();
        ReadThePick(*m, picked.string());
      }
      if (m && !m->CableListFile.empty()) {
        EXPECT_FALSE(fs::equivalent(m->CableListFile, Root() / "lab.cbl"))
            << "read the data folder's list as " << m->CableListFile;
        if (!byState) {
          EXPECT_TRUE(fs::equivalent(m->CableListFile, picked)) << "read from " << m->CableListFile;
        }
        if (byState) {
          m->CableStds[m->CableStds.Count() - 1].Loss = 0.125;
          try {
            TMemIniFile saved;
            m->SaveState(saved);
          } catch (const std::exception&) {
            // Refused and said is an answer too.
          }
        } else {
          ChangeAndSaveByTheSameName(*m, picked.string());
        }
      }
      EXPECT_EQ(kTwoCables, ReadBytes(Root() / "lab.cbl")) << "the data folder's list was written over";
    }
  }
  fs::remove(Root() / "lab.cbl");
  fs::remove_all(Root() / "a");
}

}  // namespace

namespace {

// A list picked by a name whose ".." comes after a folder the system cannot enter (one that is
// not there, a file, a link to a folder removed since; also with a "." before the "..", or through
// a link to a file whose target ends in a slash): the system opens no file by that name,
// so the pick reads none and no save by it writes the data folder's list of that file name, the
// file the name spells once its ".." is taken away by the letters.
TEST_F(CableListPath, AListPickedByANameTheSystemTakesToNoFileIsNotTheDataFoldersList) {
  struct Case {
    const char* what;
    fs::path picked;
  };
  const std::vector<Case> cases = {
      {"a folder that is not there, then ..", Root() / "gone" / ".." / "lab.cbl"},
      {"a file taken as a folder, then ..", Root() / "note.txt" / ".." / "lab.cbl"},
      {"a link to a folder removed since, then ..", Root() / "moved" / ".." / "lab.cbl"},
      {"a file taken as a folder, then . and ..", Root() / "note.txt" / "." / ".." / "lab.cbl"},
      {"a folder that is not there, then . and ..", Root() / "gone" / "." / ".." / "lab.cbl"},
      {"a link to a file whose target ends in a slash, then ..", Root() / "slashed" / ".." / "lab.cbl"},
  };
  const std::string handWritten = "; kept by hand\r\n" + kTwoCables;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root() / "gone");
    fs::remove(Root() / "moved");
    fs::create_directory_symlink(Root() / "removed", Root() / "moved");
    fs::remove(Root() / "slashed");
    fs::create_symlink("note.txt/", Root() / "slashed");
    WriteBytes(Root() / "note.txt", kPrecious);
    WriteBytes(Root() / "lab.cbl", handWritten);
    {
      std::error_code ec;
      ASSERT_FALSE(fs::exists(c.picked, ec)) << "the system finds a file by that name";
    }
    {
      TScannerModule m;
      bool loaded = false;
      try {
        loaded = m.LoadCableList(c.picked.string());
      } catch (const std::exception&) {
        // Refused and said is an answer too.
      }
      EXPECT_FALSE(loaded) << "read as " << m.CableListFile;
    }
    {
      TScannerModule m;
      ChangeAndSaveByTheSameName(m, c.picked.string());
      EXPECT_EQ(handWritten, ReadBytes(Root() / "lab.cbl")) << "the data folder's list was written over";
    }
  }
  fs::remove(Root() / "lab.cbl");
  fs::remove(Root() / "note.txt");
  fs::remove(Root() / "moved");
  fs::remove(Root() / "slashed");
}

}  // namespace

namespace {

// An earlier state names its list by an absolute name below the data folder that the system
// takes to no file: a ".." after a file or after a folder that is not there, a loop of links at
// the list itself, the data folder itself. The load reads no list and says why, as the same
// name picked in the window is refused; it never takes the cable folder's list of that file
// name in its place (as it does for a name outside the data folder), which the state's next
// save would then name and write over. A client's state load alike.
TEST_F(CableListPath, AnEarlierStatesAbsoluteNameTheSystemTakesToNoFileIsNotSwappedForTheCableFoldersList) {
  struct Case {
    const char* what;
    std::string stored;
    std::string decoy;  // the cable folder's list of that file name
    const char* why;    // what the load says
  };
  const std::string root = Root().string();
  const std::vector<Case> cases = {
      {"a file taken as a folder, then ..", root + "/note.txt/../sub/lab.cbl", "lab.cbl", "is no folder"},
      {"a folder that is not there, then ..", root + "/gone/../sub/lab.cbl", "lab.cbl", "is no folder"},
      {"a loop of links at the list", root + "/sub/loop.cbl", "loop.cbl", "a loop of links"},
      {"the data folder itself", root, Root().filename().string() + ".cbl", "the data folder itself"},
  };
  for (const bool client : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ": " + c.stored + (client ? ", a client's load" : ""));
      std::optional<TClientLoad> clientLoad;
      if (client) clientLoad.emplace();
      fs::remove_all(Cable());
      fs::remove_all(Root() / "sub");
      fs::create_directories(Root() / "sub");
      WriteBytes(Root() / "note.txt", kPrecious);
      WriteBytes(Root() / "sub" / "lab.cbl", kTwoCables);
      fs::create_symlink("loop.cbl", Root() / "sub" / "loop.cbl");
      WriteBytes(Cable() / c.decoy, kDecoy);
      const std::unique_ptr<TScannerModule> next = LoadStateNaming(c.stored);
      EXPECT_NE(next->CableListFile, (Cable() / c.decoy).string()) << "the cable folder's list is read in its place";
      EXPECT_NE("Decoy", next->CableStds[next->CableStds.Count() - 1].GetName());
      ASSERT_EQ(1u, logged.size());
      EXPECT_EQ(logged[0].find("taken from the cable folder"), std::string::npos) << logged[0];
      EXPECT_NE(logged[0].find(c.why), std::string::npos) << logged[0];
      TMemIniFile saved;
      ASSERT_TRUE(next->SaveState(saved).ok);
      EXPECT_NE(InState((Cable() / c.decoy).string()), saved.ReadString(kSection, "CableListFile", ""))
          << "the next save names the cable folder's list";
      EXPECT_EQ(kDecoy, ReadBytes(Cable() / c.decoy));
    }
  }
  fs::remove_all(Root() / "sub");
  fs::remove(Root() / "note.txt");
}

}  // namespace

namespace {

// A state names its list below the data folder by a file's name followed by a slash or a "."
// ("sub/lab.cbl/"): the system opens no file by that name, and the same name is refused when the
// state spells it from the data folder's path, when a client's cable load gives it, and as the
// state's fixture network. The state's load reads no list by it and says why; it does not read
// the file the name spells once the slash or "." is dropped.
TEST_F(CableListPath, AStatesNameOfAFileFollowedByASlashOrADotReadsNoList) {
  const std::vector<std::string> names = {"sub/lab.cbl/", "sub/lab.cbl/.", "./lab.cbl/", "lab.cbl/", "lab.cbl/."};
  fs::create_directories(Root() / "sub");
  WriteBytes(Root() / "sub" / "lab.cbl", kTwoCables);
  WriteBytes(Root() / "lab.cbl", kTwoCables);
  WriteBytes(Cable() / "lab.cbl", kTwoCables);
  for (const std::string& stored : names) {
    SCOPED_TRACE(stored);
    const std::unique_ptr<TScannerModule> next = LoadStateNaming(stored);
    EXPECT_EQ(None(), next->CableListFile) << "read as a list";
    ASSERT_EQ(1u, logged.size()) << "the load says nothing";
    EXPECT_NE(logged[0].find("it ends in a folder separator"), std::string::npos) << logged[0];
  }
  fs::remove_all(Root() / "sub");
  fs::remove(Root() / "lab.cbl");
}

}  // namespace

namespace {

// An earlier state names its list by an absolute name with a "." after a folder of the data
// folder that is a link of the user's ("current", pointed each year at that year's folder). The
// "." asks only that "current" be a folder, which it is: the state's next save keeps the link's
// name, as it does for the same name without the ".", not the folder the link pointed at then,
// so that once the user points "current" at the next year's folder, the next load reads the list
// there.
TEST_F(CableListPath, AnEarlierStatesAbsoluteNameWithADotAfterAUsersLinkKeepsTheLink) {
  const fs::path alias = Outside() / "alias";
  const std::string earlier =
      "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=A\r\nVelocity0=0.5\r\nCableLoss0=1\r\n"
      "CableName1=Last year\r\nVelocity1=0.25\r\nCableLoss1=2\r\n";
  fs::create_directory_symlink(Root(), alias);
  const std::vector<std::string> names = {
      (Root() / "current" / "." / "lab.cbl").string(),
      (alias / "current" / "." / "lab.cbl").string(),
      (Root() / "current" / "." / "." / "lab.cbl").string(),
  };
  for (const std::string& stored : names) {
    SCOPED_TRACE(stored);
    fs::remove_all(Root() / "2026");
    fs::remove_all(Root() / "2027");
    fs::remove(Root() / "current");
    fs::create_directories(Root() / "2026");
    fs::create_directories(Root() / "2027");
    WriteBytes(Root() / "2026" / "lab.cbl", earlier);
    WriteBytes(Root() / "2027" / "lab.cbl", kTwoCables);
    fs::create_directory_symlink(Root() / "2026", Root() / "current");
    const std::unique_ptr<TScannerModule> m = LoadStateNaming(stored);
    ASSERT_EQ("Last year", m->CableStds[m->CableStds.Count() - 1].GetName());
    TMemIniFile saved;
    ASSERT_TRUE(m->SaveState(saved).ok);
    const std::string kept = saved.ReadString(kSection, "CableListFile", "");
    EXPECT_EQ("current/lab.cbl", kept) << "what the state keeps";
    // A year on.
    fs::remove(Root() / "current");
    fs::create_directory_symlink(Root() / "2027", Root() / "current");
    ExpectTheNextLoadReads(kept, Root() / "2027" / "lab.cbl");
  }
  fs::remove_all(Root() / "2026");
  fs::remove_all(Root() / "2027");
  fs::remove(Root() / "current");
  fs::remove(alias);
}

}  // namespace
