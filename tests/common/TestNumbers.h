#pragma once
// The special numbers many tests feed in: one definition, so that test files compiled together
// in one unit do not define them twice.
#include <limits>
#include <numbers>

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kPi = std::numbers::pi;
