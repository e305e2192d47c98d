#pragma once
// The short run CTest makes of every benchmark program (TERVAN_BENCH_SMOKE set): a benchmark
// that fixes its own iterations or seconds takes the fewest then, since that run only shows
// that the program works to its end.
#include <cstdint>
#include <cstdlib>

namespace benchsmoke {

inline bool On() {
  const char* value = std::getenv("TERVAN_BENCH_SMOKE");
  return value != nullptr && *value != '\0';
}
inline int64_t Iterations(int64_t n) { return On() ? 1 : n; }
inline double MinTime(double seconds) { return On() ? 0.001 : seconds; }

}  // namespace benchsmoke
