/*
 * Checks the platform clock layer: a hand-driven ManualClock, the process-wide clock that
 * Clock::get returns and that ScopedClock or install swap, the real SystemClock against the C
 * library, calendar and time-of-day checks, and the system time setter that ScopedTimeSetter swaps
 * the same way. Each test that swaps a global puts it back before it ends.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

using platform::Clock;
using platform::LocalTime;
using platform::ManualClock;
using platform::ScopedClock;
using platform::SystemClock;

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  ManualClock clock;
  // A fresh ManualClock starts at zero and moves only through setMs, advanceMs and advanceNs.
  EXPECT_EQ(clock.steadyMs(), 0);
  clock.setMs(1000);
  EXPECT_EQ(clock.steadyMs(), 1000);
  // Milliseconds and nanoseconds read one counter: 1000 ms reads back as 1000 × 1,000,000 ns.
  EXPECT_EQ(clock.steadyNs(), 1'000'000'000);
  clock.advanceMs(5);
  EXPECT_EQ(clock.steadyMs(), 1005);
  // 1,500,000 ns is 1.5 ms, taking the counter from 1005 to 1006.5 ms; steadyNs keeps the half
  // millisecond that steadyMs drops.
  clock.advanceNs(1'500'000);
  EXPECT_EQ(clock.steadyMs(), 1006) << "whole milliseconds, rounded down";
  EXPECT_EQ(clock.steadyNs(), 1'006'500'000);
  // 64-bit: well past the 49.7 days where 32-bit milliseconds wrap.
  clock.setMs(int64_t{1} << 40);
  clock.advanceMs(1);
  EXPECT_EQ(clock.steadyMs(), (int64_t{1} << 40) + 1);

  // The local time fields are kept apart from the steady counter and come back unchanged, a leap
  // day included.
  LocalTime t;
  t.year = 2024;
  t.month = 2;
  t.day = 29;
  t.hour = 23;
  t.minute = 59;
  t.second = 58;
  t.millisecond = 999;
  clock.setLocalTime(t);
  LocalTime back = clock.localTime();
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.hour, 23);
  EXPECT_EQ(back.minute, 59);
  EXPECT_EQ(back.second, 58);
  EXPECT_EQ(back.millisecond, 999);
}

TEST(Clock, ScopedClockInstallsAndRestores) {
  Clock& real = Clock::get();
  ASSERT_NE(dynamic_cast<SystemClock*>(&real), nullptr);
  ManualClock outer;
  ManualClock inner;
  outer.setMs(10);
  inner.setMs(20);
  {
    ScopedClock useOuter(outer);
    EXPECT_EQ(&Clock::get(), &outer);
    EXPECT_EQ(Clock::get().steadyMs(), 10);
    {
      ScopedClock useInner(inner);
      EXPECT_EQ(Clock::get().steadyMs(), 20);
    }
    // Scopes nest: leaving the inner one restores outer, not the real clock.
    EXPECT_EQ(&Clock::get(), &outer);
    // get hands out the installed object itself, so advancing outer shows at once: 10 + 5 = 15.
    outer.advanceMs(5);
    EXPECT_EQ(Clock::get().steadyMs(), 15);
  }
  EXPECT_EQ(&Clock::get(), &real);

  // install returns the clock it replaces, so nullptr shows both scopes left nothing installed;
  // installing nullptr removes outer and get falls back to the real clock.
  EXPECT_EQ(Clock::install(&outer), nullptr);
  EXPECT_EQ(Clock::install(nullptr), &outer);
  EXPECT_EQ(&Clock::get(), &real);
}

TEST(Clock, SystemClockIsSteadyAndLocal) {
  SystemClock clock;
  int64_t ms0 = clock.steadyMs();
  int64_t ns = clock.steadyNs();
  int64_t ms1 = clock.steadyMs();
  // Reading ms, ns, ms in that order must give ordered values, which shows both come from one time
  // base.
  EXPECT_LE(ms0, ns / 1'000'000);
  EXPECT_LE(ns / 1'000'000, ms1);
  int64_t prev = clock.steadyNs();
  for (int i = 0; i < 1000; ++i) {
    int64_t now = clock.steadyNs();
    ASSERT_GE(now, prev);
    prev = now;
  }

  // Compare with the C library's local time of the same second (retry across a second's edge),
  // bracketed by the clock the program reads: std::time reads a coarser clock that lags it by up
  // to a tick at a second's edge.
  const auto millisecondsNow = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  };
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int64_t before = millisecondsNow();
    LocalTime t = clock.localTime();
    const int64_t after = millisecondsNow();
    if (before / 1000 != after / 1000) continue;
    // Both readings lie in one second, so that second is the one to convert.
    const std::time_t second = static_cast<std::time_t>(before / 1000);
    std::tm tm{};
    ASSERT_NE(localtime_r(&second, &tm), nullptr);
    EXPECT_EQ(t.year, tm.tm_year + 1900);
    EXPECT_EQ(t.month, tm.tm_mon + 1);
    EXPECT_EQ(t.day, tm.tm_mday);
    EXPECT_EQ(t.hour, tm.tm_hour);
    EXPECT_EQ(t.minute, tm.tm_min);
    EXPECT_EQ(t.second, tm.tm_sec);
    EXPECT_GE(t.millisecond, before % 1000);
    EXPECT_LE(t.millisecond, after % 1000);
    return;
  }
  FAIL() << "never read the time within one second";
}

// Dates and times a client may set: the calendar decides, not 8-bit storage.
TEST(Clock, OnlyDatesOfTheCalendarAndTimesOfTheDayAreValid) {
  struct DateCase {
    int y, m, d;
    bool ok;
  };
  // A year divisible by 4 is leap unless it is a century not divisible by 400, so 2000 passes and
  // 2100 fails. Month 257 would wrap to 1 in 8 bits.
  const DateCase dates[] = {
      {2013, 12, 5, true},  {2024, 2, 29, true},  {2023, 2, 29, false}, {2000, 2, 29, true},
      {1900 + 200, 2, 29, false}, {2013, 2, 30, false}, {2013, 4, 31, false}, {2013, 12, 31, true},
      {2013, 13, 1, false}, {2013, 0, 1, false},   {2013, 257, 1, false}, {2013, 1, 0, false},
      {1969, 12, 31, false}, {1970, 1, 1, true},  {9999, 12, 31, true},  {10000, 1, 1, false},
  };
  for (const DateCase& c : dates)
    EXPECT_EQ(platform::IsValidDate(c.y, c.m, c.d), c.ok) << c.y << "-" << c.m << "-" << c.d;
  // Seconds run only to 59, so a leap second is refused.
  EXPECT_TRUE(platform::IsValidTimeOfDay(0, 0, 0));
  EXPECT_TRUE(platform::IsValidTimeOfDay(23, 59, 59));
  EXPECT_FALSE(platform::IsValidTimeOfDay(24, 0, 0));
  EXPECT_FALSE(platform::IsValidTimeOfDay(12, 60, 0));
  EXPECT_FALSE(platform::IsValidTimeOfDay(12, 0, 60));
  EXPECT_FALSE(platform::IsValidTimeOfDay(-1, 0, 0));
}

// The real setter's conversion: a local time and back gives the same fields. (The setter itself
// is never called here: it would move the machine's clock.)
TEST(Clock, EpochOfLocalReadsBackThroughLocaltime) {
  const LocalTime cases[] = {{2013, 12, 5, 12, 30, 5, 0}, {1970, 1, 2, 0, 0, 0, 0}, {2038, 1, 19, 3, 14, 8, 0},
                             {2099, 7, 1, 23, 59, 59, 0}};
  for (const LocalTime& t : cases) {
    int64_t seconds = 0;
    // EpochOfLocal turns local fields into seconds since the epoch; localtime_r must give the same
    // fields back. Milliseconds stay zero.
    ASSERT_TRUE(platform::RealSystemTimeSetter::EpochOfLocal(t, seconds));
    std::time_t tt = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ASSERT_NE(::localtime_r(&tt, &tm), nullptr);
    EXPECT_EQ(tm.tm_year + 1900, t.year);
    EXPECT_EQ(tm.tm_mon + 1, t.month);
    EXPECT_EQ(tm.tm_mday, t.day);
    EXPECT_EQ(tm.tm_hour, t.hour);
    EXPECT_EQ(tm.tm_min, t.minute);
    EXPECT_EQ(tm.tm_sec, t.second);
  }
}

namespace {
struct CountingSetter : platform::SystemTimeSetter {
  int calls = 0;
  // The comma operator counts the call first and then yields true, without touching the clock.
  bool setDate(int, int, int, std::string&) override { return ++calls, true; }
  bool setTime(int, int, int, std::string&) override { return ++calls, true; }
};
}  // namespace

TEST(Clock, ScopedTimeSetterInstallsAndRestores) {
  platform::SystemTimeSetter& before = platform::SystemTimeSetter::get();
  CountingSetter fake;
  {
    platform::ScopedTimeSetter scoped(fake);
    std::string reason;
    EXPECT_TRUE(platform::SystemTimeSetter::get().setTime(1, 2, 3, reason));
    EXPECT_EQ(fake.calls, 1);
  }
  // Leaving the scope restores the earlier setter, the real one.
  EXPECT_EQ(&platform::SystemTimeSetter::get(), &before);
  EXPECT_NE(dynamic_cast<platform::RealSystemTimeSetter*>(&before), nullptr);
}
