#pragma once
// The global allocation functions of a test program that counts what it holds: included by the
// one test file of such a program (tests/<folder>/alloc/), which asks PeakDuring what a call
// cost. Counting is off outside PeakDuring, so the rest of the program pays one flag test.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocationcount {

inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> live{0};
inline std::atomic<int64_t> peak{0};

inline void Count(int64_t bytes) {
  const int64_t now = live.fetch_add(bytes) + bytes;
  for (int64_t top = peak.load(); now > top && !peak.compare_exchange_weak(top, now);) {
  }
}

// The most bytes held at once while fn runs, beyond what was held before.
template <typename Fn>
int64_t PeakDuring(Fn&& fn) {
  live = 0;
  peak = 0;
  counting = true;
  fn();
  counting = false;
  return peak.load();
}

}  // namespace allocationcount

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (allocationcount::counting.load(std::memory_order_relaxed)) {
    allocationcount::Count(static_cast<int64_t>(malloc_usable_size(p)));
  }
  return p;
}

void operator delete(void* p) noexcept {
  if (p != nullptr && allocationcount::counting.load(std::memory_order_relaxed)) {
    allocationcount::Count(-static_cast<int64_t>(malloc_usable_size(p)));
  }
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
