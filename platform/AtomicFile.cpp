#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace platform {

void (*AtomicFile::testHookAfterTemporary)() = nullptr;
bool AtomicFile::testForceNamedTemporary = false;
std::atomic<void (*)()> AtomicFile::testHookCopyDiskWait{nullptr};

namespace {

// A refusal of path with a fixed cause: "<what> "<path>": <cause>", where cause may hold the
// blank %2 for detail.
FileResult Refuse(const std::string& what, const std::string& path, const std::string& cause,
                  const std::string& detail = {}) {
  std::string filled = cause;
  if (const size_t blank = filled.find("%2"); blank != std::string::npos) filled.replace(blank, 2, detail);
  std::vector<std::string> values{path};
  if (!detail.empty()) values.push_back(detail);
  return FileResult{false, what + " \"" + path + "\": " + filled, what + " \"%1\": " + cause, std::move(values), 0};
}

// A failed operation on path: what the file in its place is, in the program's words, where the
// system's would mislead (a loop of links, a folder); else the system's own.
FileResult Fail(const std::string& what, const std::string& path, int err) {
  if (err == ELOOP) return Refuse(what, path, "it is a link in a loop of links, which leads to no file");
  if (err == EISDIR) return Refuse(what, path, "it is a folder");
  return FileResult{false, what + " \"" + path + "\": " + std::strerror(err), what + " \"%1\": %2", {path}, err};
}

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Every temporary file of the program is named "<prefix><target's name>.<six letters or
// digits>": a name of the program's own, so that the start-time sweep never takes a file of the
// user's, and no save or copy is given such a name as its target.
constexpr std::string_view kTempPrefix = AtomicFile::kTemporaryPrefix;
constexpr size_t kTempRandom = 6;
constexpr size_t kTempExtra = kTempPrefix.size() + 1 + kTempRandom;

std::string_view NameOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The temporary name's stem: the target's folder and the prefix with the target's name, cut
// short where the whole would pass the file-name limit.
std::string TemporaryStem(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name(NameOf(path));
  if (name.size() + kTempExtra > NAME_MAX) name.resize(NAME_MAX - kTempExtra);
  return folder + std::string(kTempPrefix) + name + ".";
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() <= kTempExtra || name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
  if (name[name.size() - kTempRandom - 1] != '.') return false;
  for (char c : name.substr(name.size() - kTempRandom)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

std::string DecimalText(unsigned long long v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string RandomLetters() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 gen(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string s(kTempRandom, 'A');
  for (char& c : s) c = kLetters[pick(gen)];
  return s;
}

// The mode the target gets: an existing file's permissions, else 0666 & ~umask.
mode_t TargetMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

int WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

void SyncFolder(const std::string& path) {
  int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void CallTestHook() {
  if (AtomicFile::testHookAfterTemporary) AtomicFile::testHookAfterTemporary();
}

// The guards that live on this thread, innermost last.
thread_local std::vector<const AtomicFile::Unchanged*> tUnchanged;

// The last look before the new bytes take the file's place: refused when a guard for the path
// the write was asked for lives and what is there is no longer the file it stamped.
FileResult StillUnchanged(const std::string& asked) {
  for (const AtomicFile::Unchanged* u : tUnchanged) {
    if (u->path() != asked) continue;
    const FileStamp now = AtomicFile::stamp(asked);
    if (!(now == u->stamp()) && (now.present || now.dangling)) {
      return Refuse("Cannot write file", asked, "it changed on disk after this run read it; it is left as it is");
    }
  }
  return {};
}

void CallCopyDiskWaitHook() {
  if (void (*hook)() = AtomicFile::testHookCopyDiskWait.load()) hook();
}

// The bytes in an unnamed file of the target's folder, linked under a temporary name and
// renamed over the target only once they are on disk. False (nothing left behind, result
// untouched) when the folder or the system cannot give an unnamed file; the caller then writes
// through a named one.
// What fills the new file: 0, or the errno of the failed write. It may throw; the temporary file
// is then closed and removed, and the exception goes on.
using Body = std::function<int(int fd)>;

int RunBody(const Body& body, int fd, const std::function<void()>& abandon) {
  try {
    return body(fd);
  } catch (...) {
    abandon();
    throw;
  }
}

// Gives the new file at fd the owner and group of the file it replaces at path, where there is
// one: another user's file on a shared folder stays theirs, and root's run does not take the
// user's files. Where the program may not set them, the write is refused and the file left as
// it is: the new file would take it from its owner.
FileResult KeepOwner(int fd, const std::string& path) {
  struct stat old {};
  if (::stat(path.c_str(), &old) != 0) return {};
  struct stat made {};
  if (::fstat(fd, &made) != 0) return Fail("Cannot write file", path, errno);
  if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return {};
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return {};
  return Refuse("Cannot write file", path,
                "it belongs to another user or group, which this program cannot give a new file; it is left as it is");
}

bool WriteUnnamed(const std::string& asked, const std::string& path, const Body& body, mode_t mode, FileResult& result) {
  // Close-on-exec: a program started meanwhile must not keep it open.
  int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The lock keeps the start-time sweep of another copy away from the short moment in which the
  // file has its temporary name.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  if (FileResult owner = KeepOwner(fd, path); !owner) {
    ::close(fd);
    result = std::move(owner);
    return true;
  }
  int err = 0;
  if (::fchmod(fd, mode) != 0) err = errno;
  if (err == 0) err = RunBody(body, fd, [fd] { ::close(fd); });
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    result = Fail("Cannot write file", path, err);
    return true;
  }
  CallTestHook();
  if (FileResult changed = StillUnchanged(asked); !changed) {
    ::close(fd);
    result = std::move(changed);
    return true;
  }

  // linkat through /proc needs no privilege; AT_EMPTY_PATH serves where /proc is missing and
  // the process may use it.
  const std::string stem = TemporaryStem(path);
  const std::string self = "/proc/self/fd/" + DecimalText(static_cast<unsigned long long>(fd));
  std::string linked;
  for (int attempt = 0; attempt < 100 && linked.empty(); ++attempt) {
    std::string name = stem + RandomLetters();
    int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno != EEXIST) rc = ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (rc == 0) {
      linked = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (linked.empty()) {
    ::close(fd);
    return false;
  }
  if (::rename(linked.c_str(), path.c_str()) != 0) {
    err = errno;
    ::unlink(linked.c_str());
    ::close(fd);
    result = Fail("Cannot write file", path, err);
    return true;
  }
  ::close(fd);
  SyncFolder(path);
  result = {};
  return true;
}

FileResult WriteNamed(const std::string& asked, const std::string& path, const Body& body, mode_t mode) {
  std::string tmpl = TemporaryStem(path) + "XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return Fail("Cannot create file", path, errno);
  // Held until the file has the target's name: a start-time sweep leaves a locked file alone.
  (void)::flock(fd, LOCK_EX | LOCK_NB);

  auto abandon = [&](int err) {
    ::unlink(tmpl.c_str());
    ::close(fd);
    return Fail("Cannot write file", path, err);
  };
  if (FileResult owner = KeepOwner(fd, path); !owner) {
    ::unlink(tmpl.c_str());
    ::close(fd);
    return owner;
  }
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  const int written = RunBody(body, fd, [&] {
    ::unlink(tmpl.c_str());
    ::close(fd);
  });
  if (written != 0) return abandon(written);
  if (::fsync(fd) != 0) return abandon(errno);
  CallTestHook();
  if (FileResult changed = StillUnchanged(asked); !changed) {
    ::unlink(tmpl.c_str());
    ::close(fd);
    return changed;
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return abandon(errno);
  if (::close(fd) != 0) return Fail("Cannot write file", path, errno);
  SyncFolder(path);
  return {};
}

// When this process started, taken while the program's static objects are made, before any
// write of its own: a leftover from earlier than this is no file of ours in the making.
struct timespec Now() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return t;
}
const struct timespec kProcessStart = Now();

struct timespec ProcessStart() { return kProcessStart; }

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Removes one leftover when no writer holds it and it is older than this process.
bool RemoveLeftover(int dirFd, const char* name) {
  int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held {};
  struct stat now {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && Before(held.st_mtim, ProcessStart()) &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
    removed = ::unlinkat(dirFd, name, 0) == 0;
  }
  ::close(fd);
  return removed;
}

// What a sweep may still look at: folders below the top, and entries in all. Both bound the
// time a start gives it in a data folder of any size and shape (a folder mounted twice inside
// itself included); what lies past the bounds waits, harmless, hidden by its dot.
struct SweepBudget {
  int depthLeft;
  long entriesLeft;
};

int SweepFolder(int dirFd, SweepBudget& budget) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (budget.entriesLeft > 0) {
    struct dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    --budget.entriesLeft;
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // The folder's own listing says most entries' kind: only folders, temporary names and
    // entries of no stated kind cost a look of their own, so a folder of many files is read at
    // the pace of its listing.
    const bool temporary = IsTemporaryName(name);
    const unsigned char kind = e->d_type;
    if (!temporary && kind != DT_DIR && kind != DT_UNKNOWN) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (budget.depthLeft <= 0) continue;
      // A link is never followed (O_NOFOLLOW, and lstat above): nothing outside the folder
      // swept is looked at.
      int sub = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (sub >= 0) {
        --budget.depthLeft;
        removed += SweepFolder(sub, budget);
        ++budget.depthLeft;
      }
    } else if (S_ISREG(st.st_mode) && temporary && RemoveLeftover(::dirfd(dir), e->d_name)) {
      ++removed;
    }
  }
  ::closedir(dir);
  return removed;
}

// Reads the bytes of the regular file stat described into the stamp's hash. Nothing is hashed
// when the file cannot be read or is no longer that file: its identity and times then tell
// alone, and a file that becomes readable later gives another stamp, which is right too.
void HashInto(const std::string& path, const struct stat& described, FileStamp& s) {
  // O_NONBLOCK: a FIFO put in the file's place meanwhile is never waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != described.st_dev ||
      st.st_ino != described.st_ino) {
    ::close(fd);
    return;
  }
  // A small file in one read of as many bytes as it holds and one more, to see it grown; a
  // larger one piece by piece through a small buffer, so that a check holds little in memory
  // whatever the file's size, and none reads more than the file holds.
  constexpr uint64_t kPieceBytes = 64u << 10;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  std::string piece;
  piece.resize(static_cast<size_t>(size < AtomicFile::kStampHashedBytes ? size + 1 : kPieceBytes));
  uint64_t hash = 0;
  bool failed = false;
  for (bool more = true; more && !failed;) {
    size_t done = 0;
    while (done < piece.size()) {
      const ssize_t n = ::read(fd, piece.data() + done, piece.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    more = done == piece.size();
    // Each piece's hash folded into the whole in order.
    hash = hash * 0x100000001b3ull ^ static_cast<uint64_t>(std::hash<std::string_view>{}(std::string_view(piece.data(), done)));
  }
  ::close(fd);
  if (failed) return;
  s.hashed = true;
  s.contentHash = hash;
}

}  // namespace

namespace {

// True when a new file could not stand in for the regular file st describes: it has other hard
// links, which would keep the old bytes, or an owner or group this process cannot give a file
// (another user's file it may write, in a shared folder). Such a file is written in place.
bool KeepsItsIdentity(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_nlink > 1) return true;
  const uid_t me = ::geteuid();
  if (me == 0) return false;
  if (st.st_uid != me) return true;
  if (st.st_gid == ::getegid()) return false;
  // The owner may give its file any group it belongs to.
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return true;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(got, 0), st.st_gid) == groups.begin() + std::max(got, 0);
}

// A scratch file for the new bytes on the target's disk: unnamed where the system allows it,
// else of a temporary file's name, removed at once (the descriptor keeps it), else in memory
// when the folder takes no new file (a file of the user's that the user lets us write in a
// folder of another's). -1 on failure, with errno.
int ScratchFile(const std::string& path) {
  int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string tmpl = TemporaryStem(path) + "XXXXXX";
  fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd >= 0) {
    ::unlink(tmpl.c_str());
    return fd;
  }
  return ::memfd_create("tervan-scratch", MFD_CLOEXEC);
}

// Writes the regular file at path (whose stat is st) in place: the file stays the same file,
// with its links, owner, group and mode. The new bytes first go whole to a scratch file, and the
// file is given room for all of them before its first byte is overwritten, so that a full disk
// leaves the old bytes as they were and says so. Only a failure of the disk itself between the
// first and the last byte overwritten can leave the file in part; that is said too.
FileResult WriteInPlace(const std::string& asked, const std::string& path, const struct stat& st, const Body& body) {
  // O_NONBLOCK: what stands at the name now may be a FIFO put there meanwhile; it is refused.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return Fail("Cannot write file", path, errno);
  struct TCloser {
    int fd;
    ~TCloser() {
      if (fd >= 0) ::close(fd);
    }
  } closeTarget{fd}, closeScratch{-1};
  struct stat now {};
  if (::fstat(fd, &now) != 0) return Fail("Cannot write file", path, errno);
  if (!S_ISREG(now.st_mode)) return Refuse("Cannot write file", path, "it is not a regular file");
  if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    return Refuse("Cannot write file", path, "another file was put in its place while it was written; it is left as it is");
  }
  const int scratch = ScratchFile(path);
  if (scratch < 0) return Fail("Cannot write file", path, errno);
  closeScratch.fd = scratch;
  if (const int err = RunBody(body, scratch, [] {}); err != 0) return Fail("Cannot write file", path, err);
  struct stat made {};
  if (::fstat(scratch, &made) != 0) return Fail("Cannot write file", path, errno);
  const off_t size = made.st_size;
  CallTestHook();
  if (FileResult changed = StillUnchanged(asked); !changed) return changed;
  // Room for every new byte before the first old one goes; a file system that cannot reserve
  // room has had it proved by the scratch file on the same disk.
  if (size > 0 && ::fallocate(fd, 0, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    const int err = errno;
    // What was reserved past the old end goes again: the file keeps its old length too.
    if (struct stat grown {}; ::fstat(fd, &grown) == 0 && grown.st_size != now.st_size) (void)::ftruncate(fd, now.st_size);
    return Fail("Cannot write file", path, err);
  }
  constexpr size_t kPiece = 1 << 20;
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  for (off_t done = 0; done < size;) {
    const ssize_t n = ::pread(scratch, buffer.get(), static_cast<size_t>(std::min<off_t>(kPiece, size - done)), done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Refuse("Cannot write file", path, "it is written in part: %2", n < 0 ? std::strerror(errno) : "the new bytes were lost");
    for (ssize_t put = 0; put < n;) {
      const ssize_t w = ::pwrite(fd, buffer.get() + put, static_cast<size_t>(n - put), done + put);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return Refuse("Cannot write file", path, "it is written in part: %2", std::strerror(errno));
      put += w;
    }
    done += n;
  }
  if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) {
    return Refuse("Cannot write file", path, "it is written in part: %2", std::strerror(errno));
  }
  closeTarget.fd = -1;
  if (::close(fd) != 0) return Fail("Cannot write file", path, errno);
  return {};
}

FileResult WriteWith(const std::string& path, const Body& body) {
  std::string target;
  if (FileResult refused = AtomicFile::resolveTarget(path, target); !refused) return refused;
  if (struct stat st {}; ::stat(target.c_str(), &st) == 0 && KeepsItsIdentity(st)) return WriteInPlace(path, target, st, body);
  const mode_t mode = TargetMode(target);
  FileResult result;
  if (!AtomicFile::testForceNamedTemporary && WriteUnnamed(path, target, body, mode, result)) return result;
  return WriteNamed(path, target, body, mode);
}

}  // namespace

bool AtomicFile::isTemporaryName(std::string_view name) { return IsTemporaryName(name); }

AtomicFile::Unchanged::Unchanged(std::string path, const FileStamp& stamp) : path_(std::move(path)), stamp_(stamp) {
  tUnchanged.push_back(this);
}

AtomicFile::Unchanged::~Unchanged() {
  tUnchanged.erase(std::find(tUnchanged.begin(), tUnchanged.end(), this));
}

FileResult AtomicFile::resolveTarget(const std::string& path, std::string& target) {
  target = path;
  if (path.empty()) return Refuse("Cannot create file", path, "no file name");
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
      const int err = errno;
      if (err != ENOENT && err != ENOTDIR) return Fail("Cannot write file", path, err);
      // A link to nothing (a drive not mounted, a file moved away) stays as it is: a file made
      // at its target could land on the wrong disk.
      std::string text(PATH_MAX, '\0');
      const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
      text.resize(n > 0 ? static_cast<size_t>(n) : 0);
      return Refuse("Cannot write file", path, "it is a link to \"%2\", which does not exist", text);
    }
    target = real;
    std::free(real);
  }
  if (IsTemporaryName(NameOf(path)) || IsTemporaryName(NameOf(target))) {
    return Refuse("Cannot create file", path, "the name is kept for the program's temporary files");
  }
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail("Cannot write file", path, EISDIR);
    // Replaced only once the user has made it writable again; root is refused too, by the
    // missing write bits.
    const bool readOnly = (st.st_mode & 0222) == 0 ||
                          (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES);
    if (S_ISREG(st.st_mode) && readOnly) return Refuse("Cannot write file", path, "it is read-only");
    // A FIFO, a device or a socket is no file to replace: whatever reads or serves it would
    // lose it.
    if (!S_ISREG(st.st_mode)) return Refuse("Cannot write file", path, "it is not a regular file");
    // A file made unchangeable (to the administrator too) or on a file system mounted read-only.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EPERM || errno == EROFS)) {
      return Fail("Cannot write file", path, errno);
    }
  }
  // The new bytes go into a new file of the folder, which then takes the name: a folder that
  // takes no new file (read-only, made unchangeable, on a read-only file system) is said now,
  // before anything is written. A folder still to be made is the writer's to make.
  if (const std::string folder = FolderOf(target);
      ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return Fail("Cannot create file", path, errno);
  }
  return {};
}

FileStamp AtomicFile::stamp(const std::string& path) {
  FileStamp s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    s.present = errno != ENOENT && errno != ENOTDIR;
    s.error = s.present ? errno : 0;
    struct stat link {};
    s.dangling = ::lstat(path.c_str(), &link) == 0;
    return s;
  }
  s.present = true;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  s.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  s.changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  s.changedNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kStampHashedMostBytes) HashInto(path, st, s);
  return s;
}

FileResult AtomicFile::write(const std::string& path, std::string_view bytes) {
  return WriteWith(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

FileResult AtomicFile::writeStream(const std::string& path, const std::function<void(const Sink&)>& produce) {
  return WriteWith(path, [&produce](int fd) {
    int err = 0;
    const Sink sink = [&err, fd](std::string_view piece) {
      if (err == 0) err = WriteAll(fd, piece);
      return err == 0;
    };
    produce(sink);
    return err;
  });
}

FileResult AtomicFile::remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return Fail("Cannot delete file", path, errno);
}

FileResult AtomicFile::setAside(const std::string& path, std::string& asideName) {
  asideName.clear();
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = path + ".bad" + (n == 1 ? std::string() : DecimalText(static_cast<unsigned long long>(n)));
    // A hard link takes the new name only when it is free, so that nothing there is replaced;
    // the old name goes once the new one holds the file.
    if (::link(path.c_str(), name.c_str()) == 0) {
      if (::unlink(path.c_str()) != 0) {
        const int err = errno;
        ::unlink(name.c_str());
        return Fail("Cannot rename file", path, err);
      }
      asideName = name;
      return {};
    }
    if (errno != EEXIST) {
      // A file system without hard links: a rename, after a look that the name is free.
      struct stat st {};
      if (::lstat(name.c_str(), &st) == 0) continue;
      if (::rename(path.c_str(), name.c_str()) != 0) return Fail("Cannot rename file", path, errno);
      asideName = name;
      return {};
    }
  }
  return Fail("Cannot rename file", path, EEXIST);
}

int AtomicFile::openForReading(const std::string& path, uint64_t maxBytes, FileResult& result) {
  // O_NONBLOCK: opening a FIFO put in a file's place must not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    struct stat link {};
    if (err == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // A link whose target is gone (a drive not mounted) is no missing file: where it leads is said.
      std::string text(PATH_MAX, '\0');
      const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
      text.resize(n > 0 ? static_cast<size_t>(n) : 0);
      result = Refuse("Cannot open file", path, "it is a link to \"%2\", which does not exist", text);
    } else {
      result = Fail("Cannot open file", path, err);
    }
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result = Fail("Cannot open file", path, errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    result = S_ISDIR(st.st_mode) ? Fail("Cannot open file", path, EISDIR) : Refuse("Cannot open file", path, "it is not a regular file");
    ::close(fd);
    return -1;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    const uint64_t mb = maxBytes >> 20;
    result = mb > 0 ? Refuse("Cannot open file", path, "it is larger than %2 MB", DecimalText(mb))
                    : Refuse("Cannot open file", path, "it is larger than %2 bytes", DecimalText(maxBytes));
    ::close(fd);
    return -1;
  }
  // A regular file never blocks; reads go on in the usual way.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  result = {};
  return fd;
}

FileResult AtomicFile::read(const std::string& path, std::string& bytes, uint64_t maxBytes) {
  std::string out;
  const FileResult r = readPieces(path, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  }, maxBytes);
  if (r) bytes = std::move(out);
  return r;
}

FileResult AtomicFile::readPieces(const std::string& path, const Taker& take, uint64_t maxBytes, uint64_t* total) {
  if (total) *total = 0;
  FileResult opened;
  const int fd = openForReading(path, maxBytes, opened);
  if (fd < 0) return opened;
  // take may throw: the descriptor is closed on every way out.
  struct TCloser {
    int fd;
    ~TCloser() { ::close(fd); }
  } closer{fd};
  constexpr size_t kPiece = 1 << 20;
  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  uint64_t done = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), kPiece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("Cannot read file", path, errno);
    }
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
    if (done > maxBytes) return Refuse("Cannot read file", path, "it grew past the size allowed");
    if (total) *total = done;
    if (!take(std::string_view(buffer.get(), static_cast<size_t>(n)))) break;
  }
  return {};
}

AtomicFile::Copy::Copy(const std::string& source, const std::string& target) : source_(source), target_(target) {
  from_ = openForReading(source, UINT64_MAX, result_);
  if (from_ < 0) {
    ended_ = true;
    return;
  }
  struct stat st {};
  if (::fstat(from_, &st) != 0) {
    fail(Fail("Cannot read file", source, errno));
    return;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  sourceModified_ = st.st_mtim;
  if (FileResult refused = resolveTarget(target, target_); !refused) {
    fail(std::move(refused));
    return;
  }
  // A copy is a new file: one in the place of a file with other hard links would part it from
  // them, which would keep the old bytes.
  if (struct stat old {}; ::stat(target_.c_str(), &old) == 0 && old.st_nlink > 1) {
    fail(Refuse("Cannot write file", target, "it has other hard links, which a new file would part from it; it is left as it is"));
    return;
  }
  temporary_ = TemporaryStem(target_) + "XXXXXX";
  to_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (to_ < 0) {
    const int err = errno;
    temporary_.clear();
    fail(Fail("Cannot create file", target, err));
    return;
  }
  // Held until the file has the target's name: a start-time sweep leaves a locked file alone.
  (void)::flock(to_, LOCK_EX | LOCK_NB);
  if (FileResult owner = KeepOwner(to_, target_); !owner) {
    fail(std::move(owner));
    return;
  }
  if (::fchmod(to_, TargetMode(target_)) != 0) {
    fail(Fail("Cannot write file", target, errno));
    return;
  }
  buffer_.reset(new char[kPiece]);
}

AtomicFile::Copy::~Copy() {
  if (to_ >= 0) ::close(to_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  if (from_ >= 0) ::close(from_);
}

void AtomicFile::Copy::fail(FileResult r) {
  result_ = std::move(r);
  ended_ = true;
  buffer_.reset();
}

bool AtomicFile::Copy::step() {
  if (ended_) return true;
  if (done_ < size_) {
    // Where the next data lie: a hole is passed over and stays one in the copy.
    const off_t data = ::lseek(from_, static_cast<off_t>(done_), SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
      done_ = size_;  // a hole to the end
    } else if (data > static_cast<off_t>(done_)) {
      done_ = std::min<uint64_t>(size_, static_cast<uint64_t>(data));
    }
  }
  if (done_ >= size_) {
    // Past the source's end "no more data" reads as a hole to the end: a source cut short
    // while it was copied would leave a copy of its old length filled with zeros.
    struct stat now {};
    if (::fstat(from_, &now) == 0) {
      if (static_cast<uint64_t>(now.st_size) < size_) {
        fail(Refuse("Cannot read file", source_, "it grew shorter while it was copied"));
        return true;
      }
      // Written to while it was copied (grown, or cut and written again): the copy would be
      // neither the file as it was nor as it is.
      if (static_cast<uint64_t>(now.st_size) != size_ || now.st_mtim.tv_sec != sourceModified_.tv_sec ||
          now.st_mtim.tv_nsec != sourceModified_.tv_nsec) {
        fail(Refuse("Cannot read file", source_, "it changed while it was copied"));
        return true;
      }
    }
    finish();
    return true;
  }
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, size_ - done_));
  ssize_t n;
  do {
    n = ::pread(from_, buffer_.get(), want, static_cast<off_t>(done_));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    fail(Fail("Cannot read file", source_, errno));
    return true;
  }
  if (n == 0) {
    fail(Refuse("Cannot read file", source_, "it grew shorter while it was copied"));
    return true;
  }
  for (size_t put = 0; put < static_cast<size_t>(n);) {
    const ssize_t w = ::pwrite(to_, buffer_.get() + put, static_cast<size_t>(n) - put, static_cast<off_t>(done_ + put));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      fail(Fail("Cannot write file", target_, errno));
      return true;
    }
    put += static_cast<size_t>(w);
  }
  // Each piece starts on its way to the disk as it is written, and the step after waits for it:
  // the sync at the end then holds for one piece, never for the whole file in one turn. Where
  // the file system cannot do this the sync at the end does it all, as before.
  if (syncTo_ > syncFrom_) {
    (void)::sync_file_range(to_, static_cast<off_t>(syncFrom_), static_cast<off_t>(syncTo_ - syncFrom_),
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    CallCopyDiskWaitHook();
  }
  syncFrom_ = done_;
  syncTo_ = done_ + static_cast<uint64_t>(n);
  (void)::sync_file_range(to_, static_cast<off_t>(syncFrom_), n, SYNC_FILE_RANGE_WRITE);
  done_ += static_cast<uint64_t>(n);
  return false;
}

void AtomicFile::Copy::finish() {
  // A hole at the end gives the copy its length.
  if (::ftruncate(to_, static_cast<off_t>(size_)) != 0) return fail(Fail("Cannot write file", target_, errno));
  if (::fsync(to_) != 0) return fail(Fail("Cannot write file", target_, errno));
  CallCopyDiskWaitHook();
  CallTestHook();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(Fail("Cannot write file", target_, errno));
  temporary_.clear();
  const int closed = ::close(to_);
  to_ = -1;
  if (closed != 0) return fail(Fail("Cannot write file", target_, errno));
  SyncFolder(target_);
  ended_ = true;
  result_ = {};
  buffer_.reset();
}

bool AtomicFile::exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int AtomicFile::sweepLeftovers(const std::string& folder, int depth) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  SweepBudget budget{std::min(depth, kSweepMaxDepth), kSweepMaxEntries};
  return SweepFolder(fd, budget);
}

}  // namespace platform
