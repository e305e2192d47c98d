#pragma once
// The error-term solvers of one calibration frequency. Every function takes the measured values
// of the standards and the kit's values of those standards at that frequency and returns the
// terms of the one-port model m = Ed + Er G / (1 - Es G) (and Et for transmission). Nothing is
// guarded: degenerate input gives non-finite terms, which the caller rejects.
#include "base/Complex.h"
#include "calibration/ComplexPair.h"
#include "calibration/Quotient.h"

// The terms of one point (TComplex), or of two side by side (TComplex2, ComplexPair.h).
template <class Complex>
struct TOnePortTermsOf {
  Complex Er;  // reflection tracking
  Complex Ed;  // directivity
  Complex Es;  // source match
};
using TOnePortTerms = TOnePortTermsOf<TComplex>;

class TErrorTermSolver {
 public:
  static TComplex ResponseOpen(const TComplex& mo, const TComplex& go) { return mo / go; }
  static TComplex ResponseShort(const TComplex& ms, const TComplex& gs) { return ms / gs; }
  static TComplex ResponseThru(const TComplex& mt, const TComplex& t) { return mt / t; }
  // Response with a Load for directivity: Er and Ed (Es 0). Serves Open and Short alike, with
  // the reflecting standard's reading and kit value.
  static TOnePortTerms ResponseWithLoad(const TComplex& ml, const TComplex& mx, const TComplex& gl,
                                        const TComplex& gx);
  // Closed form of the full one-port calibration from Short, Open and Load, for one point or for
  // two side by side with the same steps (TComplex2). Always inline: a solve runs it at every
  // point of the grid, and a call would hand the pairs over through memory.
  template <class Complex>
  [[gnu::always_inline]] static TOnePortTermsOf<Complex> OnePort(const Complex& ml, const Complex& mo,
                                                                 const Complex& ms, const Complex& gl,
                                                                 const Complex& go, const Complex& gs);
  // Open and Short with the directivity taken as 0: Er and Es.
  static TOnePortTerms OpenShort(const TComplex& mo, const TComplex& ms, const TComplex& go, const TComplex& gs);
  // Enhanced-response transmission tracking from the Thru's reflection m11 and transmission m21.
  static TComplex OnePathThru(const TComplex& m11, const TComplex& m21, const TOnePortTerms& r, const TComplex& t);
  // Weighted least squares over n (at most 5) reflection standards, rows of measured values m
  // and kit values g. Each row is weighted by its total distance to the others over its
  // magnitude, so that standards far apart count most.
  static TOnePortTerms WeightedOnePort(const TComplex* m, const TComplex* g, int n);
};

template <class Complex>
inline TOnePortTermsOf<Complex> TErrorTermSolver::OnePort(const Complex& ml, const Complex& mo, const Complex& ms,
                                                          const Complex& gl, const Complex& go, const Complex& gs) {
  // The closed form of Ed = N / D, Er = (go - gs)(ms - Ed)(mo - Ed) / (gs go (mo - ms)) and
  // Es = 1 / go - Er / (mo - Ed), with the common factors drawn out so that two divisions serve.
  const Complex dm = mo - ms;
  const Complex p = gs * go * dm;
  const Complex d = p + gl * (ml * (go - gs) + ms * gs - mo * go);
  const Complex n = ml * (p + gl * (ms * go - mo * gs)) + mo * ms * gl * (gs - go);
  TOnePortTermsOf<Complex> r;
  r.Ed = Quotient(n, d);
  const Complex inv = Quotient(TComplex{1.0, 0.0}, p);
  const Complex k = (go - gs) * (ms - r.Ed);
  r.Er = k * (mo - r.Ed) * inv;
  r.Es = (gs * dm - k) * inv;
  return r;
}
