/*
 * Measures elapsed time in nanoseconds of the platform's steady clock: StartStopwatch stores a
 * reading, and ReadStopwatch subtracts it from a fresh one.
 */
#include "base/Stopwatch.h"

#include "platform/Clock.h"

// ---------------------------------------------------------------------------------------------
// Stopwatch

void StartStopwatch(int64_t& counter) { counter = platform::Clock::get().steadyNs(); }

int64_t ReadStopwatch(int64_t counter, double& seconds) {
  const int64_t ticks = platform::Clock::get().steadyNs() - counter;
  seconds = static_cast<double>(ticks) / static_cast<double>(kStopwatchTicksPerSecond);
  return ticks;
}
