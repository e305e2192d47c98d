#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "common/FileSizeLimit.h"

using platform::AtomicFile;
using namespace platformtest;
using testenv::FileSizeLimit;

namespace {

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(byte(gen));
  return s;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

}  // namespace

TEST(AtomicFile, WritesExactBytesAndReplacesTheOldFile) {
  fs::path dir = FreshFolder();
  std::string target = (dir / "state.cfg").string();
  const std::vector<std::string> contents = {
      "",
      "abc",
      std::string("\0\xFF\r\n\0x", 6),
      RandomBytes(3 * 1024 * 1024 + 17, 7),  // more than one write() chunk of the reader
  };
  for (const std::string& bytes : contents) {
    SCOPED_TRACE(bytes.size());
    platform::FileResult r = AtomicFile::write(target, bytes);
    ASSERT_TRUE(r) << r.message;
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(ReadRaw(target), bytes);
    std::string back = "left over";
    ASSERT_TRUE(AtomicFile::read(target, back));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"state.cfg"});
  }
}

TEST(AtomicFile, KeepsTheModeOfAnExistingFile) {
  fs::path dir = FreshFolder();
  fs::path target = dir / "kit.dat";
  WriteRaw(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(AtomicFile::write(target.string(), "new"));
  EXPECT_EQ(ModeOf(target), 0640u);

  mode_t mask = ::umask(0);
  ::umask(mask);
  fs::path fresh = dir / "fresh.dat";
  ASSERT_TRUE(AtomicFile::write(fresh.string(), "x"));
  EXPECT_EQ(ModeOf(fresh), 0666u & ~mask);
}

TEST(AtomicFile, NameAtTheLengthLimitStillWrites) {
  fs::path dir = FreshFolder();
  std::string name(NAME_MAX - 4, 'n');
  name += ".ini";
  ASSERT_TRUE(AtomicFile::write((dir / name).string(), "long"));
  EXPECT_EQ(ReadRaw(dir / name), "long");
  EXPECT_EQ(Entries(dir), std::set<std::string>{name});
}

// A write that cannot even start: nothing is created, nothing is left behind, and the message
// names the file.
TEST(AtomicFile, FailedWriteLeavesNothingAndNamesTheFile) {
  fs::path dir = FreshFolder();
  fs::create_directories(dir / "Folder");
  WriteRaw(dir / "Folder" / "inside.txt", "keep me");
  WriteRaw(dir / "plain", "plain file");
  struct Case {
    const char* what;
    fs::path target;
  };
  const std::vector<Case> cases = {
      {"folder missing", dir / "Missing" / "state.cfg"},
      {"target is a folder", dir / "Folder"},
      {"target is a folder, trailing slash", fs::path((dir / "Folder").string() + "/")},
      {"a file where a folder should be", dir / "plain" / "state.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> before = Entries(dir);
    platform::FileResult r = AtomicFile::write(c.target.string(), "new bytes");
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find(c.target.string()), std::string::npos) << r.message;
    EXPECT_EQ(Entries(dir), before);
    EXPECT_EQ(Entries(dir / "Folder"), std::set<std::string>{"inside.txt"});
    EXPECT_EQ(ReadRaw(dir / "Folder" / "inside.txt"), "keep me");
    EXPECT_EQ(ReadRaw(dir / "plain"), "plain file");
  }
  EXPECT_FALSE(AtomicFile::write("", "x"));
}

// A write that fails half-way (the file-size limit stops it after some bytes went out): the old
// file keeps every byte and the temporary file is gone.
TEST(AtomicFile, WriteFailingHalfWayKeepsTheOldFileByteForByte) {
  fs::path dir = FreshFolder();
  fs::path target = dir / "Autosave.cfg";
  const std::string old = RandomBytes(1000, 3);
  WriteRaw(target, old);
  platform::FileResult r;
  {
    FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.ok());
    r = AtomicFile::write(target.string(), RandomBytes(256 * 1024, 4));
  }
  EXPECT_FALSE(r);
  EXPECT_NE(r.message.find(target.string()), std::string::npos) << r.message;
  EXPECT_EQ(ReadRaw(target), old);
  EXPECT_EQ(Entries(dir), std::set<std::string>{"Autosave.cfg"});
}

// A streamed write gives the file exactly the pieces, in order; when a write fails or the producer
// throws, the old file keeps every byte and no temporary file is left, through an unnamed and a
// named temporary file alike.
TEST(AtomicFile, StreamedWriteIsAllOrNothing) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    AtomicFile::testForceNamedTemporary = named;
    fs::path dir = FreshFolder();
    fs::path target = dir / "state.cfg";
    const std::string old = RandomBytes(1000, 5);
    WriteRaw(target, old);
    const std::string all = RandomBytes(300 * 1024, 6);
    const std::vector<size_t> cuts = {0, 0, 1, 4096, 65536, 200000, all.size()};

    auto pieces = [&](const AtomicFile::Sink& sink) {
      for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        if (!sink(std::string_view(all).substr(cuts[k], cuts[k + 1] - cuts[k]))) return;
      }
    };
    platform::FileResult r;
    bool refused = false;
    {
      FileSizeLimit limit(64 * 1024);
      ASSERT_TRUE(limit.ok());
      r = AtomicFile::writeStream(target.string(), [&](const AtomicFile::Sink& sink) {
        pieces([&](std::string_view piece) {
          const bool ok = sink(piece);
          refused = refused || !ok;
          return ok;
        });
      });
    }
    EXPECT_FALSE(r);
    EXPECT_TRUE(refused) << "the sink never reported the failed write";
    EXPECT_EQ(ReadRaw(target), old);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"state.cfg"});

    EXPECT_THROW(AtomicFile::writeStream(target.string(),
                                         [&](const AtomicFile::Sink& sink) {
                                           sink("partial");
                                           throw std::runtime_error("producer failed");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(ReadRaw(target), old);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"state.cfg"});

    EXPECT_TRUE(AtomicFile::writeStream(target.string(), pieces));
    EXPECT_EQ(ReadRaw(target), all);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"state.cfg"});
  }
  AtomicFile::testForceNamedTemporary = false;
}

TEST(AtomicFile, RemoveDeletesAndReportsFailureLikeAWrite) {
  fs::path dir = FreshFolder();
  WriteRaw(dir / "gone.txt", "x");
  EXPECT_TRUE(AtomicFile::remove((dir / "gone.txt").string()));
  EXPECT_FALSE(fs::exists(dir / "gone.txt"));
  // Already gone counts as deleted.
  EXPECT_TRUE(AtomicFile::remove((dir / "gone.txt").string()));
  EXPECT_TRUE(AtomicFile::remove((dir / "Missing" / "x.txt").string()));

  fs::create_directories(dir / "Folder");
  WriteRaw(dir / "Folder" / "inside.txt", "keep me");
  std::string folder = (dir / "Folder").string();
  platform::FileResult r = AtomicFile::remove(folder);
  EXPECT_FALSE(r);
  EXPECT_NE(r.message.find("Cannot delete file \"" + folder + "\""), std::string::npos) << r.message;
  EXPECT_EQ(ReadRaw(dir / "Folder" / "inside.txt"), "keep me");
}

// A file read in pieces hands over exactly its bytes, in order, and stops when asked to; what
// read() refuses is refused before anything is handed over.
TEST(AtomicFile, ReadPiecesHandsOverTheWholeFileInOrder) {
  fs::path dir = FreshFolder();
  std::string bytes;
  std::mt19937 random(7);
  for (size_t i = 0; i < (3u << 20) + 7; ++i) bytes.push_back(static_cast<char>(random()));
  WriteRaw(dir / "big.bin", bytes);
  const std::string path = (dir / "big.bin").string();

  std::string back;
  uint64_t total = 0;
  int pieces = 0;
  ASSERT_TRUE(AtomicFile::readPieces(path, [&](std::string_view piece) {
    ++pieces;
    back.append(piece);
    return true;
  }, UINT64_MAX, &total));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(total, bytes.size());
  EXPECT_GE(pieces, 4);

  back.clear();
  ASSERT_TRUE(AtomicFile::readPieces(path, [&](std::string_view piece) {
    back.append(piece);
    return false;
  }));
  EXPECT_EQ(back, bytes.substr(0, back.size()));
  EXPECT_LT(back.size(), bytes.size());

  fs::create_directories(dir / "Folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const auto& [name, limit] : std::vector<std::pair<std::string, uint64_t>>{
           {"missing.bin", UINT64_MAX}, {"Folder", UINT64_MAX}, {"pipe", UINT64_MAX}, {"big.bin", bytes.size() - 1}}) {
    SCOPED_TRACE(name);
    bool called = false;
    const platform::FileResult r = AtomicFile::readPieces((dir / name).string(), [&](std::string_view) {
      called = true;
      return true;
    }, limit);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find(name), std::string::npos) << r.message;
    EXPECT_FALSE(called);
  }
}

TEST(AtomicFile, ReadFailsOnAnythingButARegularFile) {
  fs::path dir = FreshFolder();
  fs::create_directories(dir / "Folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // must fail at once, not wait
  const std::vector<fs::path> bad = {dir / "missing.txt", dir / "Folder", dir / "pipe"};
  for (const fs::path& p : bad) {
    SCOPED_TRACE(p.string());
    std::string bytes = "unchanged";
    platform::FileResult r = AtomicFile::read(p.string(), bytes);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find(p.string()), std::string::npos) << r.message;
    EXPECT_EQ(bytes, "unchanged");
    EXPECT_FALSE(AtomicFile::exists(p.string()));
  }
  WriteRaw(dir / "file", "x");
  EXPECT_TRUE(AtomicFile::exists((dir / "file").string()));
}

namespace {

// The file's modification and access times, to be put back after a rewrite.
struct StampTestTimes {
  struct timespec times[2];
};

StampTestTimes StampTestTimesOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return StampTestTimes{{st.st_atim, st.st_mtim}};
}

void StampTestPutTimesBack(const fs::path& p, const StampTestTimes& t) {
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t.times, 0), 0) << p;
}

// What leaves the bytes as they were: a mode changed and changed back, a link made and removed
// (a backup's snapshot); only the change time moves.
void StampTestModeChangedBack(const fs::path& p) {
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
}

void StampTestLinkMadeAndRemoved(const fs::path& p) {
  const fs::path other = p.string() + ".snapshot";
  ASSERT_EQ(::link(p.c_str(), other.c_str()), 0);
  ASSERT_EQ(::unlink(other.c_str()), 0);
}

// Writes bytes over the start of the file without truncating it.
void StampTestWriteInPlace(const fs::path& p, const std::string& bytes) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << p;
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// A file of `size` bytes, what is done to it, and whether its stamp must tell.
struct StampCase {
  const char* what;
  uint64_t size;
  std::function<void(const fs::path&)> change;
  bool seen;
};

// Each case on a file of its own (random bytes; above the size a stamp ever reads, a sparse file
// with only its head written): the stamps before and after the change differ exactly when the
// case says so, and a second look at the file, unchanged since, agrees with the first.
void ExpectStampsTell(const std::vector<StampCase>& cases) {
  const fs::path dir = FreshFolder();
  int n = 0;
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / ("file" + std::to_string(n++) + ".dat");
    if (c.size > AtomicFile::kStampHashedMostBytes) {
      WriteRaw(file, "head");
      fs::resize_file(file, c.size);  // sparse: no need to write what is never read
    } else {
      WriteRaw(file, RandomBytes(static_cast<size_t>(c.size), static_cast<unsigned>(n)));
    }
    const platform::FileStamp before = AtomicFile::stamp(file.string());
    ASSERT_TRUE(before.present);
    c.change(file);
    const platform::FileStamp after = AtomicFile::stamp(file.string());
    EXPECT_EQ(before == after, !c.seen);
    EXPECT_EQ(after == AtomicFile::stamp(file.string()), true) << "a second look at an unchanged file";
  }
}

}  // namespace

// Whatever another program or another copy does to a file between two looks, the stamps differ,
// even where the size stays and the modification time is set back as it was; a file only read
// and looked at keeps its stamp. Small files (hashed) and one above the hashed size alike.
TEST(AtomicFile, StampSeesEveryRewrite) {
  const auto rewriteSameSize = [](const fs::path& p) {
    const StampTestTimes t = StampTestTimesOf(p);
    std::string bytes = ReadRaw(p);
    bytes[0] = bytes[0] == 'X' ? 'Y' : 'X';
    WriteRaw(p, bytes);  // truncated and written again, as a shell's '>' does
    StampTestPutTimesBack(p, t);
  };
  const auto editInPlace = [](const fs::path& p) {
    const StampTestTimes t = StampTestTimesOf(p);
    StampTestWriteInPlace(p, "edit");
    StampTestPutTimesBack(p, t);
  };
  const auto replaceByRename = [](const fs::path& p) {
    const StampTestTimes t = StampTestTimesOf(p);
    const fs::path other = p.string() + ".new";
    std::string bytes = ReadRaw(p);
    bytes[0] = bytes[0] == 'X' ? 'Y' : 'X';
    WriteRaw(other, bytes);
    StampTestPutTimesBack(other, t);
    fs::rename(other, p);
  };
  const auto sameBytesByRename = [](const fs::path& p) {
    const StampTestTimes t = StampTestTimesOf(p);
    const fs::path other = p.string() + ".new";
    WriteRaw(other, ReadRaw(p));
    StampTestPutTimesBack(other, t);
    fs::rename(other, p);
  };
  const auto onlyRead = [](const fs::path& p) {
    std::string bytes;
    ASSERT_TRUE(AtomicFile::read(p.string(), bytes, UINT64_MAX));
    (void)StampTestTimesOf(p);
  };
  const uint64_t small = 300;
  const uint64_t large = AtomicFile::kStampHashedBytes + 4096;
  ExpectStampsTell({
      {"rewritten with its size, modification time set back", small, rewriteSameSize, true},
      {"edited in place, modification time set back", small, editInPlace, true},
      {"replaced by rename, same size and modification time", small, replaceByRename, true},
      {"replaced by rename with the same bytes", small, sameBytesByRename, true},
      {"only read", small, onlyRead, false},
      {"its mode changed and changed back", small, StampTestModeChangedBack, false},
      {"a link made and removed", small, StampTestLinkMadeAndRemoved, false},
      {"large, edited in place, modification time set back", large, editInPlace, true},
      {"large, replaced by rename, same size and modification time", large, replaceByRename, true},
      {"large, only read", large, onlyRead, false},
  });
}

// A file whose bytes are read for its stamp keeps it through a touch (the modification time
// moved on or set back, as a backup tool, a copy keeping times or a build tool does) while its
// bytes stay: the bytes tell. A file too large for its bytes to be read is told by its times,
// so a touch of it counts.
TEST(AtomicFile, OwnFileTouchedWithTheSameBytesKeepsItsStamp) {
  const auto touchedTo = [](struct timespec modified) {
    return [modified](const fs::path& p) {
      ::usleep(20000);  // the clock moves on past the file's own time
      const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
  };
  const auto now = touchedTo({0, UTIME_NOW});
  const auto past = touchedTo({1577836800, 0});  // a day in 2020
  const uint64_t hashed = AtomicFile::kStampHashedBytes * 2 + 77;
  const uint64_t unread = AtomicFile::kStampHashedMostBytes + 4096;
  ExpectStampsTell({
      {"small, touched now", 300, now, false},
      {"small, touched to a past day", 300, past, false},
      {"above the size read whole, touched now", hashed, now, false},
      {"above the size read whole, touched to a past day", hashed, past, false},
      {"too large to read, touched now", unread, now, true},
      {"too large to read, touched to a past day", unread, past, true},
  });
}

// A file above the size whose bytes are read whole keeps its stamp through what leaves its bytes
// as they were (a mode changed and changed back, a backup's hard link made and removed, the owner
// given again), as a small file does, while a rewrite anywhere in it that keeps its size and
// sets its modification time back is still seen.
TEST(AtomicFile, OwnFileAboveTheHashedSizeIsJudgedByItsBytes) {
  const auto ownerGivenAgain = [](const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), ::getuid(), ::getgid()), 0); };
  const auto editAt = [](uint64_t offset) {
    return [offset](const fs::path& p) {
      const StampTestTimes t = StampTestTimesOf(p);
      const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0) << p;
      char byte = 0;
      ASSERT_EQ(::pread(fd, &byte, 1, static_cast<off_t>(offset)), 1);
      byte = static_cast<char>(byte ^ 0x5A);
      ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(offset)), 1);
      ::close(fd);
      StampTestPutTimesBack(p, t);
    };
  };
  const uint64_t size = AtomicFile::kStampHashedBytes * 3 + 12345;
  ExpectStampsTell({
      {"its mode changed and changed back", size, StampTestModeChangedBack, false},
      {"a link made and removed", size, StampTestLinkMadeAndRemoved, false},
      {"its owner and group given again", size, ownerGivenAgain, false},
      {"one byte in the middle rewritten, modification time set back", size, editAt(size / 2 + 777), true},
      {"its last byte rewritten, modification time set back", size, editAt(size - 1), true},
  });
}

namespace {

// What the test hook changes while a write is under way: another program's edit.
std::string gChangedMeanwhile;
void ChangeTheTarget() {
  if (!gChangedMeanwhile.empty()) StampTestWriteInPlace(gChangedMeanwhile, "edit");
}

}  // namespace

// A file with other hard links is written in place: every link sees the new bytes, the file
// keeps its identity and mode; on a full disk the old bytes stay whole and the failure is said.
// A change another program makes between the caller's look and the moment the new bytes take
// the file's place is seen by the writer, for every way of writing, and the file is left as it
// is.
TEST(AtomicFile, WrittenInPlaceOrLeftWhenChangedMeanwhile) {
  struct Case {
    const char* what;
    bool linked;       // another hard link: written in place
    bool named;        // a named temporary file where an unnamed one would do
    bool changed;      // another program edits the file while it is written
    rlim_t diskLimit;  // 0: no limit
  };
  const std::vector<Case> cases = {
      {"a linked file", true, false, false, 0},
      {"a linked file growing on a full disk", true, false, false, 64},
      {"a linked file changed meanwhile", true, false, true, 0},
      {"a file changed meanwhile", false, false, true, 0},
      {"a file changed meanwhile, named temporary", false, true, true, 0},
      {"a file unchanged under the guard", false, false, false, 0},
  };
  const fs::path dir = FreshFolder();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / ("file" + std::to_string(n) + ".dat");
    const fs::path link = dir / ("link" + std::to_string(n++) + ".dat");
    const std::string old = RandomBytes(40, 3);
    const std::string fresh = RandomBytes(200, 4);
    WriteRaw(file, old);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (c.linked) {
      ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const AtomicFile::Unchanged guard(file.string(), AtomicFile::stamp(file.string()));
    gChangedMeanwhile = c.changed ? file.string() : std::string();
    const std::string expectedOld = c.changed ? [&] {
      std::string edited = old;
      edited.replace(0, 4, "edit");
      return edited;
    }() : old;
    AtomicFile::testHookAfterTemporary = ChangeTheTarget;
    AtomicFile::testForceNamedTemporary = c.named;
    platform::FileResult r;
    {
      std::unique_ptr<FileSizeLimit> limit;
      if (c.diskLimit != 0) limit = std::make_unique<FileSizeLimit>(c.diskLimit);
      r = AtomicFile::write(file.string(), fresh);
    }
    AtomicFile::testHookAfterTemporary = nullptr;
    AtomicFile::testForceNamedTemporary = false;
    gChangedMeanwhile.clear();
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.linked) {
      EXPECT_EQ(after.st_ino, before.st_ino) << "the file was parted from its link";
      EXPECT_EQ(ReadRaw(link), ReadRaw(file));
    }
    if (c.changed) {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.message.find("changed on disk"), std::string::npos) << r.message;
      EXPECT_EQ(ReadRaw(file), expectedOld);
    } else if (c.diskLimit != 0) {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
      EXPECT_EQ(ReadRaw(file), old) << "the old bytes were not kept";
    } else {
      EXPECT_TRUE(r.ok) << r.message;
      EXPECT_EQ(ReadRaw(file), fresh);
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (AtomicFile::isTemporaryName(e.path().filename().string())) left.push_back(e.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();
  }
}
