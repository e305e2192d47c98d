#pragma once
// Two points of a calibration grid worked on side by side, for the loops over whole grids (the
// solve and the kit's models). Each operation here does on both lanes, with one SSE2 instruction,
// the IEEE step that the scalar code does on one value, in the same order, and no multiply and
// add are fused into one step (the base x86-64 instruction set has none, and the files that use
// these are built with -ffp-contract=off besides). So a loop that takes its points two at a time
// gives bit for bit what it gives one at a time, in about half the instructions. Where the scalar
// code branches, the pair code follows the common branch only and marks a lane that would have
// left it (Quotient below: not-a-number); the loop then takes that pair one point at a time.
#include <cstdint>

#include "base/Complex.h"

using TDouble2 = double __attribute__((vector_size(16)));
// A lane condition: all bits set where it holds.
using TMask2 = int64_t __attribute__((vector_size(16)));

inline TDouble2 Both(double x) { return TDouble2{x, x}; }
inline bool BothLanes(const TMask2& m) { return m[0] != 0 && m[1] != 0; }
inline bool BothFinite(const TDouble2& x) { return std::isfinite(x[0]) && std::isfinite(x[1]); }

struct TComplex2 {
  TDouble2 Re;
  TDouble2 Im;
};

inline TComplex2 Pair(const TComplex& a, const TComplex& b) { return {TDouble2{a.Re, b.Re}, TDouble2{a.Im, b.Im}}; }
inline TComplex2 Both(const TComplex& z) { return {Both(z.Re), Both(z.Im)}; }
inline TComplex Lane(const TComplex2& z, int i) { return {z.Re[i], z.Im[i]}; }
inline bool BothFinite(const TComplex2& z) { return BothFinite(z.Re) && BothFinite(z.Im); }

// The operators of TComplex, step for step.
inline TComplex2 operator+(const TComplex2& a, const TComplex2& b) { return {a.Re + b.Re, a.Im + b.Im}; }
inline TComplex2 operator-(const TComplex2& a, const TComplex2& b) { return {a.Re - b.Re, a.Im - b.Im}; }
inline TComplex2 operator-(const TComplex2& a) { return {-a.Re, -a.Im}; }
inline TComplex2 operator*(const TComplex2& a, const TComplex2& b) {
  return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}
inline TComplex2 operator+(const TComplex2& a, const TComplex& b) { return a + Both(b); }
inline TComplex2 operator-(const TComplex2& a, const TComplex& b) { return a - Both(b); }
inline TComplex2 operator-(const TComplex& a, const TComplex2& b) { return Both(a) - b; }

// Quotient (Quotient.h) by the reciprocal of |b|^2. A lane whose divisor would need the scaled
// division gives not-a-number, which no later step turns back into a number: a pair whose
// results are not all finite goes one point at a time.
inline TComplex2 Quotient(const TComplex2& a, const TComplex2& b) {
  const TDouble2 n = b.Re * b.Re + b.Im * b.Im;
  const TMask2 reciprocal = (n < 1e300) & (n > 1e-300);
  const TDouble2 k = reciprocal ? 1.0 / n : Both(__builtin_nan(""));
  return {(a.Re * b.Re + a.Im * b.Im) * k, (a.Im * b.Re - a.Re * b.Im) * k};
}
inline TComplex2 Quotient(const TComplex& a, const TComplex2& b) { return Quotient(Both(a), b); }
