#pragma once
// A file copy (AtomicFile::Copy) carried out on a thread of its own, so that none of its waits
// for the disk (each piece's way to it, the sync before the copy gets the target's name) holds
// the thread that asked for it. That thread looks at ended() when it likes and reads result()
// once it has ended; nothing is posted back to it.
//
// A job dropped before its end cuts the copy short: the worker stops after the piece it is on,
// and the target stays as it was, with no temporary file left. The process's end waits for the
// workers still running, each of which stops within a piece, so no copy is left half made.
#include <memory>
#include <string>

#include "platform/FileResult.h"

namespace platform {

class FileCopyJob {
 public:
  // Starts the copy at once. Every refusal and failure AtomicFile::Copy knows comes as result().
  FileCopyJob(std::string source, std::string target);
  ~FileCopyJob();
  FileCopyJob(const FileCopyJob&) = delete;
  FileCopyJob& operator=(const FileCopyJob&) = delete;

  // True once the copy has ended, done or failed; the target then holds what result() says.
  bool ended() const;
  // The copy's result; success until it has ended.
  const FileResult& result() const;
  // Blocks until the copy has ended: for a caller that has nothing else to do meanwhile.
  void wait() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform
