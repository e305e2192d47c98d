#pragma once
// Every file the program writes goes through here: the bytes go to a temporary file in the
// target's folder, are flushed to disk and renamed over the target. A failed write leaves the
// old file as it was and no temporary file behind, and says what failed, naming the file.
//
// Where the file system allows it the temporary file has no name until it is complete (an
// O_TMPFILE file, linked into the folder only after its bytes are on disk), so a write cut
// short by a crash or a kill leaves nothing. Elsewhere it is ".tervan-tmp-<name>.XXXXXX", a
// name of the program's own, locked (flock) for as long as its writer lives; sweepLeftovers()
// removes those that a dead writer left, and nothing else.
//
// A write to a link writes the link's target, as editors do, and the link stays. A write is
// refused, and the file left as it is, when the target is a folder, a link to nothing, a
// read-only file, anything but a regular file (a FIFO, a device), or has the form of a temporary
// file's name. A replaced file keeps its mode, owner and group. A file that a new one could not
// stand in for (it has other hard links, which would keep the old bytes, or an owner or group
// the program may not give a new file: another user's file in a shared folder) is written in
// place instead: the new bytes go whole to a scratch file first and the file is given room for
// them before its first byte is overwritten, so that a full disk leaves the old bytes as they
// were; the file stays the same file, with its links, owner, group and mode. (A copy, see Copy,
// is always a new file and refuses a target with other hard links.)
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileResult.h"

namespace platform {

// The largest file read through a name that another file gives: fixture networks, a kit's
// Touchstone file, a cable list.
inline constexpr uint64_t kMaxNamedFileBytes = 64ull << 20;

// What tells whether the file at a path is still the one seen earlier: the file a link leads
// to, its identity, size, and for a regular file a hash of its bytes, else its times of
// modification and change. Two stamps are equal when nothing was put in its place, written into
// it or taken away meanwhile: where both read the bytes, the bytes tell (with the identity, the
// size and the presence), so that a rewrite that keeps the size and sets the modification time
// back is seen, while what leaves the bytes as they were (a touch, a copy keeping times, a mode
// changed and changed back, an owner given, a link made and removed by a backup's snapshot) is
// no change, whatever the file's size. What is no regular file, is too large to read or cannot
// be read is told by its times, the change time among them, which no user can set and which
// every rewrite moves. Stamps are compared within one run only, never stored.
struct FileStamp {
  bool present = false;   // something is there (a file, a folder, ...), even if stat failed
  bool dangling = false;  // nothing is there but a link to nothing
  int error = 0;          // stat's errno when something is there but cannot be looked at
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  int64_t changedSeconds = 0, changedNanoseconds = 0;
  bool hashed = false;    // the bytes were read (a regular file that could be read)
  uint64_t contentHash = 0;
  bool operator==(const FileStamp& o) const {
    const bool same = present == o.present && dangling == o.dangling && error == o.error && device == o.device &&
                      inode == o.inode && size == o.size && hashed == o.hashed && contentHash == o.contentHash;
    // The bytes tell where they were read; the times only where they were not.
    return same && (hashed || (modifiedSeconds == o.modifiedSeconds && modifiedNanoseconds == o.modifiedNanoseconds &&
                               changedSeconds == o.changedSeconds && changedNanoseconds == o.changedNanoseconds));
  }
};

class AtomicFile {
 public:
  // How every temporary file's name begins; no file the program writes for the user gets a
  // name of a temporary file's form.
  static constexpr std::string_view kTemporaryPrefix = ".tervan-tmp-";
  // True for a name (no folder) of the form of the program's temporary files.
  static bool isTemporaryName(std::string_view name);
  // Where a write to path goes: path, or the file its link leads to. A refusal (see above)
  // names path and says why.
  static FileResult resolveTarget(const std::string& path, std::string& target);
  // The stamp of what is at path now (links followed). The bytes of a regular file up to this
  // size are read for it in one piece (the kit files, the settings file and a state without
  // data are a few kilobytes), so that a small file costs no more than its own size; a larger
  // one (a state with data) is read in small pieces through one buffer.
  static constexpr uint64_t kStampHashedBytes = 4ull << 20;
  // Above this size (the largest file any reader of the program's own files takes) no bytes are
  // read: every reader refuses such a file, so it is never written over, and a stamp of it must
  // not cost a read of gigabytes. Its identity and times tell alone.
  static constexpr uint64_t kStampHashedMostBytes = 64ull << 20;
  static FileStamp stamp(const std::string& path);

  // While one lives on this thread, a write to path (spelled as given to write() or
  // writeStream()) goes ahead only while what is at path is still the file stamped (or nothing
  // is there): the stamp is taken again right before the new bytes take the file's place (the
  // rename, or the first old byte overwritten in place), so that a change another program makes
  // between the caller's own look and the write is seen too; the write is then refused and the
  // file left as it is. What is left is the moment between that last look and the rename,
  // which no file system lets a program close.
  class Unchanged {
   public:
    Unchanged(std::string path, const FileStamp& stamp);
    ~Unchanged();
    Unchanged(const Unchanged&) = delete;
    Unchanged& operator=(const Unchanged&) = delete;
    const std::string& path() const { return path_; }
    const FileStamp& stamp() const { return stamp_; }

   private:
    std::string path_;
    FileStamp stamp_;
  };

  // Replaces (or creates) path with exactly these bytes.
  static FileResult write(const std::string& path, std::string_view bytes);
  // The same for bytes that produce hands to the sink piece by piece, so that a large file
  // needs no copy of itself in memory. The sink answers false once a write has failed (produce
  // may stop then); the target is then left as it was. An exception from produce leaves the
  // target as it was too, and goes on.
  using Sink = std::function<bool(std::string_view)>;
  static FileResult writeStream(const std::string& path, const std::function<void(const Sink&)>& produce);
  // Deletes path; a file that does not exist counts as deleted.
  static FileResult remove(const std::string& path);
  // Moves a file the program refused out of the way of its next write without losing a byte:
  // renames it to "<path>.bad", or "<path>.bad2", "<path>.bad3", ... when that name is taken,
  // so that a file set aside before is never replaced. asideName gets the new name.
  static FileResult setAside(const std::string& path, std::string& asideName);
  // Reads the whole file. A missing or unreadable file, anything but a regular file (a folder,
  // a FIFO, a device; never waited on) and a file above maxBytes fail with a message.
  static FileResult read(const std::string& path, std::string& bytes, uint64_t maxBytes = UINT64_MAX);
  // Reads the file in pieces of up to a megabyte through one buffer, handing each to take in
  // order; a file of tens of megabytes is then never held whole. The same refusals as read()
  // (also for a file that grows past maxBytes while it is read). take answers false to stop
  // early, which is no failure. total, when given, gets the number of bytes handed over.
  using Taker = std::function<bool(std::string_view)>;
  static FileResult readPieces(const std::string& path, const Taker& take, uint64_t maxBytes = UINT64_MAX,
                               uint64_t* total = nullptr);
  // Opens a file for reading without waiting on it: the same refusals as read(), the message
  // in result. The descriptor (close-on-exec, blocking reads) is the caller's to close; -1 on
  // refusal.
  static int openForReading(const std::string& path, uint64_t maxBytes, FileResult& result);
  // True when path names an existing regular file.
  static bool exists(const std::string& path);

  // A copy of one file made a piece at a time, so that a file of any size costs one piece of
  // memory and the caller can do other work between the pieces. The bytes go to a temporary
  // file beside the target, which gets the target's name only once it holds them all; a copy
  // dropped before its end leaves the target as it was and no temporary file. Holes of a
  // sparse source stay holes. The source is copied as long as it was when the copy began: one
  // that grows meanwhile gives that many bytes, one that shrinks fails the copy.
  class Copy {
   public:
    static constexpr size_t kPiece = 1 << 20;
    // Opens the source (a regular file, never waited on) and the temporary file; a failure is
    // in result() and the copy has ended.
    Copy(const std::string& source, const std::string& target);
    ~Copy();
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
    // Copies the next piece (at most kPiece bytes; a hole is passed over whole), and at the end
    // gives the target its bytes. True once the copy has ended, done or failed.
    bool step();
    bool ended() const { return ended_; }
    const FileResult& result() const { return result_; }
    uint64_t size() const { return size_; }

   private:
    void fail(FileResult r);
    void finish();
    std::string source_, target_, temporary_;
    int from_ = -1, to_ = -1;
    uint64_t size_ = 0, done_ = 0;
    timespec sourceModified_{};  // the source's modification time when the copy began
    // The piece whose way to the disk was started last: the next step waits for it.
    uint64_t syncFrom_ = 0, syncTo_ = 0;
    bool ended_ = false;
    FileResult result_;
    std::unique_ptr<char[]> buffer_;
  };

  // Removes the temporary files that writes of earlier runs left in folder and, down to
  // `depth` levels, in its subfolders: regular files with the name of a temporary file (see
  // kTemporaryPrefix), that no live writer holds locked and that are older than this process. Returns
  // how many were removed. Links are not followed, to files or folders, so nothing outside
  // folder is touched. The sweep is bounded: at most kSweepMaxDepth folders down and
  // kSweepMaxEntries entries looked at in all (a listing's worth of time for a data folder of
  // that many files, a fraction of a second when it is in the cache); only folders and names of
  // the temporary form cost a look of their own.
  static constexpr int kSweepMaxDepth = 64;
  static constexpr long kSweepMaxEntries = 200000;
  static int sweepLeftovers(const std::string& folder, int depth = kSweepMaxDepth);

  // For tests: called inside write() once the temporary file holds the bytes and before it gets
  // the target's name; and a switch that makes write() use a named temporary file even where
  // an unnamed one would do.
  static void (*testHookAfterTemporary)();
  static bool testForceNamedTemporary;
  // For tests: called by a Copy each time it has waited for the disk (a piece's way to it, the
  // sync at the end), on the thread that runs the copy; a hook that sleeps makes the disk slow.
  static std::atomic<void (*)()> testHookCopyDiskWait;
};

}  // namespace platform
