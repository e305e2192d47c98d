// A kit file the program replaces at its end keeps its owner and group, is never parted from
// its other hard links, and is never put in the place of what is no regular file (a FIFO).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "calibration/CalKitsModule.h"
#include "calibration/KitTestSupport.h"
#include "common/FileBytes.h"
#include "common/FileSizeLimit.h"
#include "platform/AtomicFile.h"
#include "platform/SettingsStore.h"

namespace {

namespace fs = std::filesystem;
using kittest::KitTest;
using kittest::TestFolder;

class KitFileOwner : public KitTest {};

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Another user's id and group, which only root may give a file.
constexpr uid_t kOtherUser = 4321;
constexpr gid_t kOtherGroup = 8765;

TEST_F(KitFileOwner, ReplacedFilesKeepOwnerGroupAndLinks) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<void(const std::string& path)> arrange;
    const char* said;  // empty: the kit is written
    bool fullDisk = false;
  };
  const auto hardLink = [](const std::string& path) { ASSERT_EQ(::link(path.c_str(), (path + ".other").c_str()), 0); };
  const std::vector<Case> cases = {
      {"another user's group-writable kit", true,
       [](const std::string& path) {
         ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0);
         ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
       },
       ""},
      {"a kit with another hard link", false, hardLink, ""},
      {"a kit with another hard link on a full disk", false, hardLink, "File too large", true},
      {"a FIFO at the kit's name", false,
       [](const std::string& path) {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
       },
       "not a regular file"},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) {
      skipped = true;
      continue;
    }
    const std::string folder = TestFolder();
    const std::string path = folder + "/CalKit01.dat";
    {
      TCalKitsModule first(folder);
      first.GetKits().GetItem(0)->SetName("First");
    }
    ASSERT_TRUE(fs::is_regular_file(path));
    c.arrange(path);
    const struct stat before = StatOf(path);
    const std::string bytes = fs::is_regular_file(path) ? testenv::ReadBytes(path) : std::string();
    std::vector<std::string> said;
    {
      // The kit's end writes on the disk as it is.
      std::unique_ptr<testenv::FileSizeLimit> full;
      TCalKitsModule second(folder);
      (void)second.TakeNotes();
      second.OnNotWritten = [&](const std::string& file, const TReason& why) { said.push_back(file + ": " + why.English); };
      second.GetKits().GetItem(0)->SetName("Second");
      if (c.fullDisk) {
        full = std::make_unique<testenv::FileSizeLimit>(16);
        EXPECT_TRUE(full->ok());
      }
    }
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // A file with another link is written in place; what is refused is left as it is.
    if (fs::exists(path + ".other") || *c.said != '\0') {
      EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    }
    if (fs::exists(path + ".other")) {
      EXPECT_EQ(testenv::ReadBytes(path + ".other"), testenv::ReadBytes(path)) << "the file was parted from its link";
    }
    if (*c.said == '\0') {
      EXPECT_TRUE(said.empty()) << said.front();
      TCalKitsModule again(folder);
      EXPECT_EQ(again.GetKits().GetItem(0)->Name, "Second");
    } else {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
      if (S_ISREG(after.st_mode)) {
        EXPECT_EQ(testenv::ReadBytes(path), bytes);
      }
    }
  }
  // The settings file, written a key at a time, keeps its owner too.
  if (root) {
    const std::string folder = TestFolder("settings");
    const std::string path = folder + "/tervan.ini";
    testenv::WriteBytes(path, "Language=EN\n");
    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0);
    platform::SettingsStore store(path);
    ASSERT_TRUE(store.writeInteger(platform::SettingsStore::kCalKitNumber, 3).ok);
    EXPECT_EQ(testenv::ReadBytes(path), "Language=EN\nCalKitNumber=3\n");
    EXPECT_EQ(StatOf(path).st_uid, kOtherUser);
    EXPECT_EQ(StatOf(path).st_gid, kOtherGroup);
  }
  if (skipped) GTEST_SKIP() << "not run as root: no file of another user can be made, so that case was left out";
}

}  // namespace
