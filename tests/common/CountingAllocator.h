#pragma once
// The global allocation functions of a test program that counts the bytes it holds: include this
// in exactly one file of the program (it replaces operator new and delete there). Counting is
// off until a test turns it on; the counts take every thread's allocations.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace countalloc {

inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> live{0};
inline std::atomic<int64_t> peak{0};

inline void Count(int64_t bytes) {
  const int64_t now = live.fetch_add(bytes) + bytes;
  for (int64_t top = peak.load(); now > top && !peak.compare_exchange_weak(top, now);) {
  }
}

// Starts counting from nothing held.
inline void Start() {
  live = 0;
  peak = 0;
  counting = true;
}

// Stops counting; the most bytes held at once since Start.
inline int64_t Stop() {
  counting = false;
  return peak.load();
}

// The most bytes held at once while fn runs, beyond what was held before.
template <typename Fn>
int64_t PeakDuring(Fn&& fn) {
  Start();
  fn();
  return Stop();
}

}  // namespace countalloc

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (countalloc::counting.load(std::memory_order_relaxed)) {
    countalloc::Count(static_cast<int64_t>(malloc_usable_size(p)));
  }
  return p;
}

void operator delete(void* p) noexcept {
  if (p != nullptr && countalloc::counting.load(std::memory_order_relaxed)) {
    countalloc::Count(-static_cast<int64_t>(malloc_usable_size(p)));
  }
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
