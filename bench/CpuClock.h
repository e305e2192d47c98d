#pragma once
// CPU seconds as the benchmarks count them: a benchmark's own instruments (a poll, a hook that
// looks for a phase) run on the calling thread, and what they use is taken back out of what is
// timed.
#include <ctime>

namespace benchcpu {

inline double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
// Every thread of this process.
inline double Process() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }
// The calling thread: on a shared, busy machine the steadier figure.
inline double Thread() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

// The CPU one instrument of a benchmark spends on the calling thread, summed over its runs.
class TOwnCpu {
 public:
  template <typename Body>
  void Run(Body&& body) {
    const double t0 = Thread();
    body();
    spent_ += Thread() - t0;
  }
  double Spent() const { return spent_; }

 private:
  double spent_ = 0;
};

}  // namespace benchcpu
