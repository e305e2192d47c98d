// The calibration sources that solve two points at a time, built here for a processor with
// fused multiply-add and with the compile options the calibration library gives them (the build
// files pass both). Nothing here runs at start-up: the test calls in only once it knows the
// processor can run what is built here.
#include "PairSolveBitsFma.h"

#include <cstring>
#include <vector>

#include "calibration/Calibr.cpp"
#include "calibration/StandardModelKernels.h"

namespace {

bool SameBits(const TComplex& a, const TComplex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A port with error terms that move with frequency, read through the model m = Ed + Er G / (1 -
// Es G) for a standard of reflection G.
TComplex Reading(const TComplex& g, double x) {
  const TComplex ed = Polar(0.05 + 0.02 * std::sin(3 * x), -1.3 * x);
  const TComplex er = Polar(0.9 - 0.1 * x, -2.1 * x + 0.4);
  const TComplex es = Polar(0.08 + 0.03 * std::cos(5 * x), 0.7 * x);
  return ed + er * g / (TComplex{1.0, 0.0} - es * g);
}

}  // namespace

namespace pairsolveprobe {

TProbeResult OnePortSolve(int n) {
  std::vector<SxData> load(static_cast<size_t>(n)), open(static_cast<size_t>(n)), shrt(static_cast<size_t>(n));
  std::vector<TComplex> gl(static_cast<size_t>(n)), go(static_cast<size_t>(n)), gs(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    const double x = static_cast<double>(i) / n;
    gl[k] = Polar(0.01 + 0.005 * x, 1.1 * x);
    go[k] = Polar(1.0 - 0.01 * x, -0.8 * x);
    gs[k] = Polar(0.99, 3.0 - 0.9 * x);
    load[k].Data0 = Reading(gl[k], x);
    open[k].Data0 = Reading(go[k], x);
    shrt[k].Data0 = Reading(gs[k], x);
  }
  std::vector<TOnePortTerms> pairs(static_cast<size_t>(n));
  OnePortRun(load, open, shrt, 0, gl.data(), go.data(), gs.data(), static_cast<size_t>(n),
             [&](size_t i, const TOnePortTerms& t) { pairs[i] = t; });
  TProbeResult result;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    // A run of one point is solved the single way.
    TOnePortTerms single;
    const std::vector<SxData> l{load[k]}, o{open[k]}, s{shrt[k]};
    OnePortRun(l, o, s, 0, &gl[k], &go[k], &gs[k], 1, [&](size_t, const TOnePortTerms& t) { single = t; });
    ++result.Points;
    if (!SameBits(single.Er, pairs[k].Er) || !SameBits(single.Ed, pairs[k].Ed) || !SameBits(single.Es, pairs[k].Es)) {
      ++result.Differing;
    }
  }
  return result;
}

TProbeResult KitModels(int n) {
  std::vector<double> mhz(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) mhz[static_cast<size_t>(i)] = 1.0 + 5399.0 * i / (n - 1);
  const double inductance[4] = {2.1e-12, -1.3e-24, 4.5e-33, -0.7e-42};
  const double capacitance[4] = {30e-15, 1.2e-27, -2.4e-36, 0.9e-45};
  TProbeResult result;
  auto compare = [&](const auto& termination) {
    std::vector<TComplex> run(static_cast<size_t>(n));
    standardmodels::OffsetLineReflectionRun(termination, mhz.data(), static_cast<size_t>(n), 31.5e-12, 50.0, 1.2e9,
                                            50.0, run.data());
    for (int i = 0; i < n; ++i) {
      const double f = mhz[static_cast<size_t>(i)] * 1e6;
      const TComplex single =
          standardmodels::OffsetLineReflection(f, termination(f), 31.5e-12, 50.0, 1.2e9, 50.0);
      ++result.Points;
      if (!SameBits(single, run[static_cast<size_t>(i)])) ++result.Differing;
    }
  };
  compare([&](const auto& f) { return standardmodels::ShortTermination(f, inductance, 50.0); });
  compare([&](const auto& f) { return standardmodels::OpenTermination(f, capacitance, 50.0); });
  return result;
}

}  // namespace pairsolveprobe
