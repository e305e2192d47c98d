#pragma once
// Limits for settings values read from files, typed or worked out: a value that is no number
// takes a safe one.
#include <algorithm>
#include <cmath>

// x limited to lo..hi; lo wins when the bounds are inverted, and a NaN x gives lo (unlike
// ClampToRange, which keeps the NaN).
inline double ClampOrLow(double x, double lo, double hi) { return std::max(lo, std::min(x, hi)); }
inline int ClampOrLow(int x, int lo, int hi) { return std::max(lo, std::min(x, hi)); }

// v, or fallback when v is NaN or infinite.
inline double FiniteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
