#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instrument/EmulatorBackend.h"
#include "platform/LockFile.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// The id of a process that has ended and been reaped.
pid_t EndedProcessForLockSweep() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

std::string LockSweepPath(const std::string& name) { return platform::Paths::runtimeFolder() + "/" + name; }

void MakeLockSweepFile(const std::string& name) { std::ofstream(LockSweepPath(name)) << ""; }

}  // namespace

// The start removes the emulator lock files of processes that are gone, and nothing else: not
// those of live processes (this one's included), not a name that merely looks alike, not a
// folder, not a file somebody holds locked.
TEST(EmulatorLockFiles, TheStartSweepsOnlyThoseOfEndedProcesses) {
  const pid_t dead = EndedProcessForLockSweep();
  const pid_t deadHeld = EndedProcessForLockSweep();
  const std::string d = std::to_string(dead), self = std::to_string(::getpid()), live = std::to_string(::getppid());
  const std::vector<std::string> swept = {"tervan-emulator-" + d + ".lock", "tervan-emulator-ecal-" + d + ".lock"};
  const std::vector<std::string> kept = {
      "tervan-emulator-" + live + ".lock",  "tervan-emulator-" + self + ".lock",
      "tervan-emulator-ecal-" + self + ".lock", "tervan-emulator-" + d + ".lock.bak",
      "tervan-emulator-0" + d + ".lock",    "tervan-emulator-x" + d + ".lock",
      "tervan-emulator-" + d + "x.lock",    "my-tervan-emulator-" + d + ".lock",
      "tervan-emulator-.lock",              "tervan-emulator-ecal-.lock",
      "tervan-emulator-99999999999.lock",   "data-0123456789abcdef.lock",
      "tervan-emulator-" + std::to_string(deadHeld) + ".lock"};
  for (const std::string& name : swept) MakeLockSweepFile(name);
  for (const std::string& name : kept) MakeLockSweepFile(name);
  platform::LockFile held("tervan-emulator-" + std::to_string(deadHeld));
  ASSERT_TRUE(held.tryLock()) << held.error();
  const std::string folderName = "tervan-emulator-ecal-" + d + ".lock.d";
  fs::create_directory(LockSweepPath(folderName));
  // A folder under a name of the form itself.
  const pid_t deadFolder = EndedProcessForLockSweep();
  const std::string formFolder = "tervan-emulator-" + std::to_string(deadFolder) + ".lock";
  fs::create_directory(LockSweepPath(formFolder));

  std::vector<std::string> removed = EmulatorBackend::SweepLockFiles(false);
  std::sort(removed.begin(), removed.end());
  std::vector<std::string> expected = swept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  for (const std::string& name : swept) EXPECT_FALSE(fs::exists(LockSweepPath(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(LockSweepPath(name))) << name;
  EXPECT_TRUE(fs::is_directory(LockSweepPath(folderName)));
  EXPECT_TRUE(fs::is_directory(LockSweepPath(formFolder)));

  held.release();
  for (const std::string& name : kept) fs::remove(LockSweepPath(name));
  fs::remove(LockSweepPath(folderName));
  fs::remove(LockSweepPath(formFolder));
}

// The end removes this process's own lock files once nobody holds them, and no other.
TEST(EmulatorLockFiles, TheEndRemovesItsOwnOnceFree) {
  const std::string self = std::to_string(::getpid()), dead = std::to_string(EndedProcessForLockSweep());
  // The names the emulator gives its instrument and its module: taken by a link and freed again.
  EmulatorBackend emulator(4);
  const std::vector<std::string> own = {emulator.lockName(0) + ".lock", "tervan-emulator-ecal-" + self + ".lock"};
  ASSERT_EQ(own[0], "tervan-emulator-" + self + ".lock");
  {
    platform::LockFile instrument(emulator.lockName(0));
    ASSERT_TRUE(instrument.tryLock()) << instrument.error();
  }
  const std::string other = "tervan-emulator-" + dead + ".lock";
  MakeLockSweepFile(other);
  platform::LockFile stillHeld("tervan-emulator-ecal-" + self);
  ASSERT_TRUE(stillHeld.tryLock());
  EXPECT_EQ(EmulatorBackend::SweepLockFiles(true), std::vector<std::string>{own[0]}) << "the free one only";
  EXPECT_FALSE(fs::exists(LockSweepPath(own[0])));
  EXPECT_TRUE(fs::exists(LockSweepPath(own[1]))) << "held by a link still";
  stillHeld.release();
  EXPECT_EQ(EmulatorBackend::SweepLockFiles(true), std::vector<std::string>{own[1]});
  EXPECT_TRUE(fs::exists(LockSweepPath(other))) << "another process's is the start's to judge";
  fs::remove(LockSweepPath(other));
}
