#pragma once
// A time limit on what a device does (the instrument answering, the power meter reading, a link
// being made), judged at checks the program runs on its own thread. A check that runs more than
// half the limit after it was due finds a host that stalled or starved the program, and the
// link's reader with it: the time gone says nothing of the device, and a reading or a reply that
// came meanwhile has not been looked at yet. Such a check judges nothing and times the limit again
// from itself. When the host runs normally a device that stays silent is judged as before.
#include <cstdint>

class TDeviceDeadline {
 public:
  TDeviceDeadline() = default;
  // The limit of limitMs, timed from nowMs, looked at every periodMs.
  TDeviceDeadline(int64_t nowMs, int64_t limitMs, int64_t periodMs)
      : StartMs(nowMs), LimitMs(limitMs), PeriodMs(periodMs), LastLookMs(nowMs) {}

  // Whether a check running at nowMs that was due at dueMs comes too late to judge a limit of
  // limitMs.
  static bool Late(int64_t nowMs, int64_t dueMs, int64_t limitMs) { return nowMs - dueMs > limitMs / 2; }

  // The check at nowMs: whether the limit is over. A late one (due a period after the previous
  // look) times the limit again from nowMs and says no.
  bool Over(int64_t nowMs);

 private:
  int64_t StartMs = 0;
  int64_t LimitMs = 0;
  int64_t PeriodMs = 0;
  int64_t LastLookMs = 0;
};
