// The marker searches, the analysis function's lists and the analysis readouts on a
// 16001-point trace with noise and a few narrow peaks; every figure against its target
// (0.2 ms), and the bandwidth and filter readouts both computed afresh and from the cache.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/SampledTrace.h"
#include "traces/TraceAnalysis.h"
#include "traces/TraceSearch.h"
#include "tests/traces/MarkerTestTrace.h"

#include "CheckedReporter.h"
namespace {

// 16001 points put the peaks of NoisyTrace at indexes 3200, 8000 and 14400 (0.2, 0.5 and 0.9 times
// 16000), so the neighbours c - 1 and c + 1 always stay inside the vector.
constexpr int kPoints = 16001;
constexpr double kTargetMicroseconds = 200.0;
// The target for the two cached readouts; every other entry of kEntries is held to the 200 µs
// above.
constexpr double kCachedTargetMicroseconds = 1.0;

// Noise of +-0.1 dB around -30 dB with peaks of 20 dB, three points wide, at 20, 50 and 90 %.
TSampledTrace NoisyTrace() {
  std::vector<double> v(kPoints);
  std::uint32_t s = 12345;
  for (double& x : v) {
    // A linear congruential step kept to 31 bits; (s >> 8) % 1001 gives 0 to 1000, so x runs from
    // -30.1 to -29.9, e.g. 500 gives exactly -30.0.
    s = (s * 1103515245u + 12345u) & 0x7FFFFFFFu;
    x = -30.0 + 0.2 * ((s >> 8) % 1001) / 1000.0 - 0.1;
  }
  for (double at : {0.2, 0.5, 0.9}) {
    const int c = static_cast<int>(at * (kPoints - 1));
    v[c - 1] += 10;
    // The centre rises by 20 and its two neighbours by 10, so each peak sits at about -10 with
    // shoulders at about -20.
    v[c] += 20;
    v[c + 1] += 10;
  }
  return TSampledTrace::Linear(100.0, 1100.0, v);
}

// A band-pass of Q 50 at 600 MHz.
TSampledTrace BandPass() {
  std::vector<double> v(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    // The stimulus of point i on a linear grid from 100 to 1100: i = 8000 gives 600.
    const double f = 100.0 + 1000.0 * i / (kPoints - 1);
    const double x = 2 * 50 * (f - 600.0) / 600.0;
    // A single resonance with Q 50: x = 100 (f - 600) / 600, so f = 606 gives x = 1 and -3.01 dB,
    // and the 3 dB band runs from 594 to 606.
    v[i] = -10 * std::log10(1 + x * x);
  }
  return TSampledTrace::Linear(100.0, 1100.0, v);
}

const TSampledTrace& Noisy() {
  // Built on the first call and shared by every later benchmark; initialisation of a
  // function-local static happens once even under threads.
  static const TSampledTrace t = NoisyTrace();
  return t;
}

void FindExtremum(benchmark::State& state) {
  double p = 0;
  // Every search here spans the whole stimulus range, 100 to 1100; p is reused across iterations
  // and DoNotOptimize keeps the returned value alive.
  for (auto _ : state) benchmark::DoNotOptimize(TTraceSearch::FindExtremum(Noisy(), true, 100, 1100, p));
}

void PeakRight(benchmark::State& state) {
  double p = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TTraceSearch::PeakRight(Noisy(), 0, 100, 1100, 0.55, 5, p));
}

void PeakLeft(benchmark::State& state) {
  double p = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TTraceSearch::PeakLeft(Noisy(), 2, 100, 1100, 0.45, 5, p));
}

void SearchPeak(benchmark::State& state) {
  double p = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TTraceSearch::SearchPeak(Noisy(), 2, 100, 1100, 0.7, 5, p));
}

void MaxPeak(benchmark::State& state) {
  double p = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TTraceSearch::MaxPeak(Noisy(), 0, 100, 1100, 0.0, 5, p));
}

void TargetRight(benchmark::State& state) {
  double x = 0;
  // Only the points at the three peaks come near the target of -20; the noise stays between -30.1
  // and -29.9.
  for (auto _ : state) benchmark::DoNotOptimize(TTraceSearch::TargetRight(Noisy(), 100, 1100, 100, -20, 2, x));
}

void TargetLeft(benchmark::State& state) {
  double x = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TTraceSearch::TargetLeft(Noisy(), 100, 1100, 1100, -20, 2, x));
}

void Function(benchmark::State& state, const char* type) {
  TAnalysisSettings s;
  s.Type = type;
  s.Excursion = 5;
  s.Polarity = 2;
  s.Target = -20;
  s.Transition = 2;
  std::vector<TComplex> r;
  for (auto _ : state) {
    // r is reused across iterations, so after the loop it holds the last call's result, whose size
    // becomes the "entries" counter.
    TTraceAnalysis::Execute(Noisy(), s, r);
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["entries"] = static_cast<double>(r.size());
}

void Ape(benchmark::State& state) { Function(state, "APE"); }
void Atar(benchmark::State& state) { Function(state, "ATAR"); }

// A marker list with two markers at 10 % and 90 % of the noisy trace.
struct TListFixture {
  explicit TListFixture(const TSampledTrace& samples) : t(samples) {
    t.trace.FastData = true;
    // Both markers are added before either is placed, since FindMarker(1) needs the second one to
    // exist.
    t.list->AddMarker();
    t.list->AddMarker();
    t.list->FindMarker(0)->SetRelativeX(0.1);
    t.list->FindMarker(1)->SetRelativeX(0.9);
  }
  markertest::TTracedList t;
};

void Statistics(benchmark::State& state) {
  TListFixture f(Noisy());
  f.t.list->SetStatistics(true);
  for (auto _ : state) {
    f.t.list->ComputeStatistics();
    benchmark::DoNotOptimize(f.t.list->StatDeviation);
  }
}

void RangeStatistics(benchmark::State& state) {
  TListFixture f(Noisy());
  f.t.list->SetStatistics(true);
  // The only difference from Statistics is this SetStatRange(true).
  f.t.list->SetStatRange(true);
  for (auto _ : state) {
    f.t.list->ComputeStatistics();
    benchmark::DoNotOptimize(f.t.list->StatDeviation);
  }
}

void Flatness(benchmark::State& state) {
  TListFixture f(Noisy());
  f.t.list->SetFlatness(true);
  for (auto _ : state) {
    f.t.list->ComputeFlatness();
    benchmark::DoNotOptimize(f.t.list->FlatnessPosDeviation);
  }
}

void Bandwidth(benchmark::State& state, bool cached) {
  static const TSampledTrace band = BandPass();
  TListFixture f(band);
  f.t.list->SetBandwidthSearch(true);
  for (auto _ : state) {
    // Only the uncached variant calls UpdateMarkers before each readout; the cached one repeats
    // the readout alone, and kEntries holds it to 1 µs rather than 200.
    if (!cached) f.t.list->UpdateMarkers();
    benchmark::DoNotOptimize(f.t.list->SearchBandwidth().Low);
  }
}

void Filter(benchmark::State& state, bool cached) {
  TListFixture f(Noisy());
  f.t.list->SetRFFilterStats(true);
  for (auto _ : state) {
    if (!cached) f.t.list->UpdateMarkers();
    benchmark::DoNotOptimize(f.t.list->ComputeFilterStatistics().PassbandMinimum);
  }
}

void BandwidthFirst(benchmark::State& state) { Bandwidth(state, false); }
void BandwidthCached(benchmark::State& state) { Bandwidth(state, true); }
void FilterFirst(benchmark::State& state) { Filter(state, false); }
void FilterCached(benchmark::State& state) { Filter(state, true); }

struct TEntry {
  const char* Name;
  void (*Function)(benchmark::State&);
  // Name is both the name passed to RegisterBenchmark and the key Summary looks up in times_, so
  // the two must match.
  double Target;  // microseconds
};

const TEntry kEntries[] = {
    {"FindExtremum", FindExtremum, kTargetMicroseconds},
    {"PeakRight", PeakRight, kTargetMicroseconds},
    {"PeakLeft", PeakLeft, kTargetMicroseconds},
    {"SearchPeak", SearchPeak, kTargetMicroseconds},
    {"MaxPeak", MaxPeak, kTargetMicroseconds},
    {"TargetRight", TargetRight, kTargetMicroseconds},
    {"TargetLeft", TargetLeft, kTargetMicroseconds},
    {"APE", Ape, kTargetMicroseconds},
    {"ATAR", Atar, kTargetMicroseconds},
    {"ComputeStatistics", Statistics, kTargetMicroseconds},
    {"ComputeStatisticsRange", RangeStatistics, kTargetMicroseconds},
    {"ComputeFlatness", Flatness, kTargetMicroseconds},
    {"BandwidthFirst", BandwidthFirst, kTargetMicroseconds},
    {"BandwidthCached", BandwidthCached, kCachedTargetMicroseconds},
    {"FilterFirst", FilterFirst, kTargetMicroseconds},
    {"FilterCached", FilterCached, kCachedTargetMicroseconds},
};

// The console report, with the fastest real time of every benchmark kept by name.
class TCollectingReporter : public benchrig::TCheckedReporter {
 public:
  // OO_None is the console reporter option with neither colour nor tabular counters.
  TCollectingReporter() : TCheckedReporter(benchmark::ConsoleReporter::OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates of repetitions and runs that ended with an error are left out of the times.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double us = run.GetAdjustedRealTime() * Scale(run.time_unit);
      // Keyed by function name, which for these registered benchmarks is the entry's Name;
      // repeated runs keep the smallest time.
      const auto [it, inserted] = times_.emplace(run.run_name.function_name, us);
      if (!inserted && us < it->second) it->second = us;
    }
    TCheckedReporter::ReportRuns(runs);
  }

  void Summary(std::ostream& out) const {
    bool all = true;
    out << "\n" << std::left << std::setw(24) << "operation" << std::right << std::setw(12) << "time, us"
        << std::setw(12) << "target, us" << "\n"
        << std::fixed << std::setprecision(3);
    for (const TEntry& e : kEntries) {
      const auto it = times_.find(e.Name);
      // An entry that was filtered out is skipped and does not count against "all"; if none ran,
      // the closing line still says every figure is within its target.
      if (it == times_.end()) continue;
      const bool ok = it->second <= e.Target;
      all = all && ok;
      out << std::left << std::setw(24) << e.Name << std::right << std::setw(12) << it->second << std::setw(12)
          << e.Target << (ok ? "" : "  OVER TARGET") << "\n";
    }
    out << (all ? "every figure is within its target\n" : "NOT every figure is within its target\n");
  }

 private:
  // Converts a run's time unit to microseconds, e.g. 150 ns times 1e-3 gives 0.15 µs; the default
  // covers seconds.
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-3;
      case benchmark::kMicrosecond: return 1.0;
      case benchmark::kMillisecond: return 1e3;
      default: return 1e6;
    }
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Registered before Initialize and RunSpecifiedBenchmarks, so the benchmark filter can choose
  // among them, each reported in microseconds.
  for (const TEntry& e : kEntries) benchmark::RegisterBenchmark(e.Name, e.Function)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TCollectingReporter reporter;
  if (!reporter.Shown()) return reporter.UnknownFormat(std::cerr);
  const size_t matched = benchmark::RunSpecifiedBenchmarks(&reporter);
  // A figure over its target is reported, not an error of the run: a loaded machine can push
  // any figure over, and a run that ends otherwise than with 0 is one that broke.
  reporter.Summary(reporter.SummaryStream());
  benchmark::Shutdown();
  return reporter.ExitCode(std::cerr, matched);
}
