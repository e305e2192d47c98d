// The shared limits of settings values: a value that is no number takes the low bound (where
// ClampToRange keeps it), and inverted bounds give the low one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Numbers.h"
#include "model/ValueLimits.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ValueLimits, ClampOrLowTable) {
  struct Case {
    double x, lo, hi, want;
  };
  const Case cases[] = {
      {5, 0, 10, 5},     {-1, 0, 10, 0},    {11, 0, 10, 10}, {kNan, 2, 10, 2},
      {kInf, 0, 10, 10}, {-kInf, 0, 10, 0}, {5, 10, 0, 10},  {kNan, 10, 0, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampOrLow(c.x, c.lo, c.hi), c.want) << c.x << " in " << c.lo << ".." << c.hi;
  }
  EXPECT_EQ(ClampOrLow(7, 2, 5), 5);
  EXPECT_EQ(ClampOrLow(1, 2, 5), 2);
  EXPECT_EQ(ClampOrLow(3, 5, 2), 5);
  // The general clamp keeps a NaN; the settings limit must not.
  EXPECT_TRUE(std::isnan(ClampToRange(kNan, 2.0, 10.0)));
}

TEST(ValueLimits, FiniteOrTable) {
  EXPECT_EQ(FiniteOr(1.5, 3.0), 1.5);
  EXPECT_EQ(FiniteOr(kNan, 3.0), 3.0);
  EXPECT_EQ(FiniteOr(kInf, 3.0), 3.0);
  EXPECT_EQ(FiniteOr(-kInf, 3.0), 3.0);
  EXPECT_EQ(FiniteOr(-0.0, 3.0), 0.0);
}

}  // namespace
