#pragma once
// A stopwatch on the program clock.
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Stopwatch on the program clock; a tick is a nanosecond.

constexpr int64_t kStopwatchTicksPerSecond = 1000000000;
void StartStopwatch(int64_t& counter);
// Ticks since StartStopwatch(counter); seconds receives the same span in seconds.
int64_t ReadStopwatch(int64_t counter, double& seconds);
