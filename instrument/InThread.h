#pragma once
// The reader: reads the in pipe, cuts the bytes into reply records and queues them for the
// user-interface thread, which it tells through one "replies waiting" notice at a time, and at
// most one every kNoticeIntervalMs: a notice stands for every reply that arrived meanwhile, so
// the user-interface thread wakes once per batch rather than once per reply.
//
// Resynchronisation: BeginDiscard() (from Sync on the UI thread) counts the sync counter up,
// empties the queue, forgets any unfinished record and drops every byte from then on until the
// echo of a sync marker with that counter comes back; the echo itself is dropped too. The echo
// is looked for at every byte offset, not only where a record would begin, so stray bytes from
// the device (a slip of the record boundaries) are repaired by the next resynchronisation: the
// record after the echo starts right behind it. Counters are 16-bit and wrap.
//
// A read that fails is tried once more after a pause; when that fails too the reader reports
// the broken link and ends. A slice that runs out or an aborted read is no failure.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "instrument/CmdReply.h"
#include "instrument/CustomThread.h"
#include "instrument/ReplyCutter.h"

class TInThread : public TCustomThread {
 public:
  // Bytes asked for per read.
  static constexpr size_t kReadSize = 32768;
  // The shortest time between two notices, ms. Replies that arrive sooner wait in the queue for
  // the next notice; a channel window repaints at most every 40 ms anyway. An end-of-list reply
  // is announced at once: the next scan entry starts when the engine has seen it, and the
  // instrument would wait for it meanwhile.
  static constexpr int64_t kNoticeIntervalMs = 4;

  TInThread(std::string deviceName, TLinkPost post);
  ~TInThread() override;

  // Under the lock: counts the sync counter up, starts dropping replies and empties the queue.
  // Returns the new counter.
  uint16_t BeginDiscard();
  // The queue; only with GetLock() held.
  std::deque<TCmdReply>& GetReplyQueue() { return Replies; }
  // Called by the notice's closure on the UI thread before it hands the replies on: the next
  // read that queues something posts a new notice.
  void NoticeTaken() { NoticePending = false; }

  // Takes the bytes of one read (the thread's own step, open for tests): cuts them into
  // records, queues or drops them. True when the queue holds replies afterwards.
  bool TakeBytes(const uint8_t* data, size_t size);
  // The whole step after a read at nowMs (ms on any steady scale; open for tests): TakeBytes,
  // then the notice when replies wait that no notice announces and kNoticeIntervalMs have
  // passed since the last one (at once for an end-of-list reply). Returns how long (ms) replies still wait for their notice, so
  // that the next read ends in time to post it; -1 when none waits.
  int64_t AfterRead(const uint8_t* data, size_t size, int64_t nowMs);

  uint16_t GetSyncCounter();
  bool IsDiscarding();

 protected:
  void Execute() override;

 private:
  // While discarding: hunts for the echo of the current marker in the bytes of one read; the
  // bytes behind the echo (if found) go through the cutter.
  void HuntForEcho(const uint8_t* data, size_t size);

  std::deque<TCmdReply> Replies;
  uint16_t SyncCounter = 0;
  bool Discard = false;
  TReplyCutter Cutter;
  std::vector<uint8_t> Hunt;  // unmatched tail of the last read while discarding (< 4 bytes)
  size_t EchoRest = 0;        // bytes of a found echo still to come and be dropped
  std::vector<TCmdReply> Cut;  // scratch of TakeBytes
  std::atomic<bool> NoticePending{false};
  // The reader thread's own: when the next notice may go.
  int64_t NextNoticeMs = INT64_MIN;
};
