/*
 * Judges the device limit at each check, timing it again after a late check.
 */
#include "instrument/DeviceDeadline.h"

bool TDeviceDeadline::Over(int64_t nowMs) {
  const int64_t dueMs = LastLookMs + PeriodMs;
  LastLookMs = nowMs;
  if (Late(nowMs, dueMs, LimitMs)) {
    StartMs = nowMs;
    return false;
  }
  return nowMs - StartMs > LimitMs;
}
