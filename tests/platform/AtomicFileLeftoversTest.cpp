// What an interrupted write leaves behind, and the sweep that clears what earlier runs left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PlatformTestSupport.h"
#include "platform/AtomicFile.h"

using platform::AtomicFile;
using namespace platformtest;

namespace {

// Puts the test switches back whatever a test did with them.
class AtomicFileLeftovers : public testing::Test {
 protected:
  void TearDown() override {
    AtomicFile::testHookAfterTemporary = nullptr;
    AtomicFile::testForceNamedTemporary = false;
  }
};

bool UnnamedFilesWork(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Sets a file's modification time an hour back: a file left by an earlier run.
void MakeOld(const fs::path& p) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

std::vector<fs::path> Temporaries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (AtomicFile::isTemporaryName(e.path().filename().string())) found.push_back(e.path());
  }
  return found;
}

// Runs AtomicFile::write in a child that is killed with SIGKILL once the temporary file holds
// the new bytes.
void WriteAndDieHalfWay(const std::string& target, const std::string& bytes, bool named) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFile::testForceNamedTemporary = named;
    AtomicFile::testHookAfterTemporary = [] { ::raise(SIGKILL); };
    (void)AtomicFile::write(target, bytes);
    ::_exit(3);  // the hook was never reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with status " << status;
  ASSERT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(AtomicFileLeftovers, AKilledWriteKeepsTheOldFileAndLeavesNoTemporary) {
  struct Case {
    const char* path;
    bool named;
  };
  for (const Case& c : {Case{"unnamed temporary", false}, Case{"named temporary", true}}) {
    SCOPED_TRACE(c.path);
    const fs::path dir = FreshFolder(c.named ? "-named" : "-unnamed");
    if (!c.named && !UnnamedFilesWork(dir)) GTEST_SKIP() << "the test folder's file system has no O_TMPFILE";
    const fs::path target = dir / "Autosave.cfg";
    const std::string old = "old state\r\n";
    WriteRaw(target, old);
    const std::string big(3 * 1024 * 1024, 'n');

    WriteAndDieHalfWay(target.string(), big, c.named);
    EXPECT_EQ(ReadRaw(target), old);
    if (c.named) {
      // The named temporary outlives its writer; the start-time sweep of a later run removes it.
      const std::vector<fs::path> left = Temporaries(dir);
      ASSERT_EQ(left.size(), 1u) << "the kill came after the temporary file existed";
      EXPECT_EQ(ReadRaw(left[0]), big);
      MakeOld(left[0]);
      EXPECT_EQ(AtomicFile::sweepLeftovers(dir.string()), 1);
    }
    EXPECT_EQ(Entries(dir), std::set<std::string>{"Autosave.cfg"});

    // The next write goes through and leaves nothing either.
    AtomicFile::testForceNamedTemporary = c.named;
    ASSERT_TRUE(AtomicFile::write(target.string(), "new state"));
    EXPECT_EQ(ReadRaw(target), "new state");
    EXPECT_EQ(Entries(dir), std::set<std::string>{"Autosave.cfg"});
  }
}

TEST_F(AtomicFileLeftovers, TheSweepTakesOnlyDeadWritersLeftovers) {
  const fs::path dir = FreshFolder();
  fs::create_directories(dir / "State" / "Deep" / "Deeper");
  struct Case {
    fs::path path;
    bool old;
    bool removed;
  };
  const std::vector<Case> cases = {
      {dir / ".tervan-tmp-a.cfg.Ab12Cd", true, true},
      {dir / "State" / ".tervan-tmp-Autosave.cfg.zzzzzz", true, true},
      {dir / "State" / "Deep" / ".tervan-tmp-x.cal.000000", true, true},
      {dir / "State" / "Deep" / "Deeper" / ".tervan-tmp-y.AAAAAA", true, false},  // below the depth swept
      {dir / ".tervan-tmp-young.cfg.Ab12Cd", false, false},                 // a writer of this run
      {dir / ".tervan-tmp-short.Ab12C", true, false},
      {dir / ".tervan-tmp-long.Ab12Cde", true, false},
      {dir / ".tervan-tmp-odd.Ab-2Cd", true, false},
      {dir / "user notes.txt", true, false},
  };
  for (const Case& c : cases) {
    WriteRaw(c.path, "bytes");
    if (c.old) MakeOld(c.path);
  }
  // A live writer's file: locked through its own descriptor.
  const fs::path held = dir / ".tervan-tmp-held.cfg.HELD00";
  WriteRaw(held, "being written");
  MakeOld(held);
  int heldFd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(heldFd, 0);
  ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
  // A link and a folder that look like leftovers, and the file the link points at.
  const fs::path outside = FreshFolder("-outside") / "precious";
  WriteRaw(outside, "precious");
  fs::create_symlink(outside, dir / ".tervan-tmp-link.LINK00");
  fs::create_directories(dir / ".tervan-tmp-folder.DIR000");

  EXPECT_EQ(AtomicFile::sweepLeftovers(dir.string(), 2), 3);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::is_symlink(dir / ".tervan-tmp-link.LINK00"));
  EXPECT_EQ(ReadRaw(outside), "precious");
  EXPECT_TRUE(fs::is_directory(dir / ".tervan-tmp-folder.DIR000"));

  ::close(heldFd);
  EXPECT_EQ(AtomicFile::sweepLeftovers(dir.string(), 2), 1) << "the writer is gone";
  EXPECT_FALSE(fs::exists(held));
  EXPECT_EQ(AtomicFile::sweepLeftovers((dir / "missing").string()), 0);
}

// The sweep's names are the program's alone: no write or copy takes one as its target, while
// a name that merely looks alike is the user's to pick.
TEST_F(AtomicFileLeftovers, NoWriteOrCopyIsGivenATemporaryFilesName) {
  const fs::path dir = FreshFolder();
  WriteRaw(dir / "source.cfg", "source");
  const std::string taken = (dir / ".tervan-tmp-mine.cfg.Ab12Cd").string();
  auto copy = [&](const std::string& target) {
    AtomicFile::Copy c((dir / "source.cfg").string(), target);
    while (!c.step()) {
    }
    return c.result();
  };
  struct Case {
    const char* how;
    std::function<platform::FileResult(const std::string&)> write;
  };
  const std::vector<Case> cases = {
      {"write", [](const std::string& t) { return AtomicFile::write(t, "x"); }},
      {"stream", [](const std::string& t) {
         return AtomicFile::writeStream(t, [](const AtomicFile::Sink& sink) { sink("x"); });
       }},
      {"copy", copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const platform::FileResult r = c.write(taken);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find(taken), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("temporary files"), std::string::npos) << r.message;
    EXPECT_EQ(Entries(dir), std::set<std::string>{"source.cfg"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string mine = (dir / (std::string("keep.cfg.tmp-") + c.how)).string();
    EXPECT_TRUE(c.write(mine)) << mine;
    EXPECT_TRUE(fs::is_regular_file(mine));
  }
}

// A source cut short or written to while it is copied (past the piece under way or inside it,
// grown, cut and grown back to its length): the copy fails with that said and the target is
// left as it was, never given the old length in zeros nor bytes of two versions.
TEST_F(AtomicFileLeftovers, ACopyOfASourceCutShortFails) {
  constexpr size_t kPiece = AtomicFile::Copy::kPiece;
  struct Case {
    const char* how;
    std::function<void(const fs::path&)> change;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"cut to 1000 bytes", [](const fs::path& p) { ASSERT_EQ(::truncate(p.c_str(), 1000), 0); }, "grew shorter"},
      {"cut inside a piece", [](const fs::path& p) { ASSERT_EQ(::truncate(p.c_str(), kPiece + kPiece / 2), 0); },
       "grew shorter"},
      {"grown", [](const fs::path& p) { ASSERT_EQ(::truncate(p.c_str(), 4 * kPiece), 0); }, "changed"},
      {"cut and grown back", [](const fs::path& p) {
         ASSERT_EQ(::truncate(p.c_str(), 1000), 0);
         ASSERT_EQ(::truncate(p.c_str(), 3 * kPiece), 0);
       }, "changed"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.how);
    const fs::path dir = FreshFolder();
    WriteRaw(dir / "source.bin", std::string(3 * kPiece, '\xab'));
    WriteRaw(dir / "target.bin", "the old target");
    // The change lands in another tick of the file system's clock than the write before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
      AtomicFile::Copy c((dir / "source.bin").string(), (dir / "target.bin").string());
      ASSERT_FALSE(c.step()) << "the first piece";
      t.change(dir / "source.bin");
      for (int steps = 0; !c.step(); ++steps) ASSERT_LT(steps, 100);
      EXPECT_FALSE(c.result());
      EXPECT_NE(c.result().message.find(t.said), std::string::npos) << c.result().message;
    }
    EXPECT_TRUE(ReadRaw(dir / "target.bin") == "the old target") << "the target was replaced";
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"source.bin", "target.bin"}));
  }
}

TEST_F(AtomicFileLeftovers, ReadsRefuseWhatIsNoFileOrTooLarge) {
  const fs::path dir = FreshFolder();
  fs::create_directories(dir / "Folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  {
    // Sparse: the size is there, the disk blocks are not.
    int fd = ::open((dir / "huge.s2p").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 300ll << 20), 0);
    ::close(fd);
  }
  WriteRaw(dir / "small.s2p", "12345");
  struct Case {
    fs::path path;
    const char* why;
  };
  for (const Case& c : {Case{dir / "Folder", "folder"}, Case{dir / "pipe", "not a regular file"},
                        Case{dir / "huge.s2p", "larger than 64 MB"}, Case{dir / "small.s2p", "larger than 4 bytes"}}) {
    SCOPED_TRACE(c.path.string());
    std::string bytes = "unchanged";
    const uint64_t limit = c.path.filename() == "small.s2p" ? 4 : platform::kMaxNamedFileBytes;
    platform::FileResult r = AtomicFile::read(c.path.string(), bytes, limit);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find(c.path.string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.why), std::string::npos) << r.message;
    EXPECT_EQ(bytes, "unchanged");
    platform::FileResult opened;
    EXPECT_EQ(AtomicFile::openForReading(c.path.string(), limit, opened), -1);
    EXPECT_EQ(opened.message, r.message);
  }
  std::string bytes;
  ASSERT_TRUE(AtomicFile::read((dir / "small.s2p").string(), bytes, 5));
  EXPECT_EQ(bytes, "12345");
}

}  // namespace
