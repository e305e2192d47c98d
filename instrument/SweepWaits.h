#pragma once
// What every wait for a sweep looks at besides the sweep state: the count of sweeps the sweep
// module has delivered, and interruptions of the waits in progress (an automation client's
// ABOR). A wait notes both when it starts and ends when either moves, so no wait is left waiting
// on a sweep that nothing will deliver.
//
// Everything here runs on the user-interface thread.
#include <cstdint>
#include <string>
#include <utility>

class TSweepWaits {
 public:
  // Sweeps delivered: every channel in use swept to its end (the sweep module counts each one
  // before its end-of-sweep closure runs, whoever holds that closure).
  static uint64_t Delivered() { return DeliveredCount; }
  static void NoteDelivered() {
    ++DeliveredCount;
    Cut.clear();
  }
  // Every wait in progress ends without its sweep when it sees this count change.
  static uint64_t Interrupts() { return InterruptCount; }
  static void Interrupt() {
    ++InterruptCount;
    LossesAtInterrupt = LinkLossCount;
    Cut.clear();
  }
  // The links lost (LinkLosses) when the last interruption came: a wait whose sweep was asked
  // for with fewer lost had its sweep cut by the link before the interruption.
  static uint64_t LossesAtLastInterrupt() { return LossesAtInterrupt; }
  // Links that ended on a fault (a failed transfer, the instrument gone, silence, lost points):
  // the waits in progress end as for a lost instrument even when the link is made again before
  // they look, and name why the last one ended (the engine's translation key of the problem).
  static uint64_t LinkLosses() { return LinkLossCount; }
  static const std::string& LastLossCause() { return LastCause; }
  static void NoteLinkLost(std::string why) {
    ++LinkLossCount;
    LastCause = std::move(why);
    Cut = LastCause;
  }
  // The cause of the last sweep a link fault cut, until a sweep comes through whole or ABOR or
  // *RST forgets it (empty then): a wait whose sweep can no longer come names it, also one begun
  // after the cut (the *OPC? after a bus trigger whose sweep it cut).
  static const std::string& CutCause() { return Cut; }
  static void ForgetCut() { Cut.clear(); }
  // Whether the program's sweep wait box last ended without its sweep for a reason other than
  // the user's Cancel (a lost or sleeping instrument, a sweep that stopped, an interruption).
  static bool LastBoxFailed;

 private:
  static inline uint64_t DeliveredCount = 0;
  static inline uint64_t InterruptCount = 0;
  static inline uint64_t LinkLossCount = 0;
  static inline uint64_t LossesAtInterrupt = 0;
  static inline std::string LastCause;
  static inline std::string Cut;
};
