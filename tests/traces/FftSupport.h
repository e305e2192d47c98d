#pragma once
// What the transform tests compare against: random input, the vector norm and the plain
// discrete Fourier sum.
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "base/Complex.h"

inline std::vector<TComplex> RandomVector(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<TComplex> x(n);
  for (TComplex& v : x) v = TComplex{u(rng), u(rng)};
  return x;
}

inline double Norm(const std::vector<TComplex>& x) {
  double s = 0.0;
  for (const TComplex& v : x) s += v.Re * v.Re + v.Im * v.Im;
  return std::sqrt(s);
}

// Bin k of the plain sum: sum x[n] e^(-+j 2 pi n k / N) (minus sign when forward), in long
// double with the angle reduced exactly.
inline TComplex DirectBin(const std::vector<TComplex>& x, std::size_t k, bool forward) {
  const std::size_t n = x.size();
  const long double pi = 3.141592653589793238462643383279502884L;
  long double re = 0.0L;
  long double im = 0.0L;
  for (std::size_t i = 0; i < n; ++i) {
    const long double angle = (forward ? -2.0L : 2.0L) * pi * static_cast<long double>((i * k) % n) / n;
    const long double c = std::cos(angle);
    const long double s = std::sin(angle);
    re += x[i].Re * c - x[i].Im * s;
    im += x[i].Re * s + x[i].Im * c;
  }
  return TComplex{static_cast<double>(re), static_cast<double>(im)};
}
