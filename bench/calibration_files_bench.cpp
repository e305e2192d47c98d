// A user calibration of 16001 points with its stimulus extension (one segment): about 2.2 MB.
// SaveToFile includes the atomic write (temporary file, flush, rename) and LoadFromFile the
// size check and the whole read; both should stay under 20 ms. WriteToStream and
// ReadFromStream alone show what the form costs without the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "calibration/Calibr.h"

namespace {

// Made on first use and kept until the program ends, so the save and load runs share one temporary
// folder.
const std::filesystem::path& Folder() {
  static const benchfolder::TTemporary folder("tervan-bench-cal");
  return folder.Path();
}

// A user calibration of 16001 points at 85.0 + i·0.33, ending at 85 + 16000·0.33 = 5365. Each
// point holds A to D terms for both ports. The settings repeat the range's count and end
// frequencies, and one default segment stands for the stimulus extension.
void Fill(TCalibr& cal) {
  constexpr int n = 16001;
  std::vector<double> f(n);
  for (int i = 0; i < n; ++i) f[static_cast<size_t>(i)] = 85.0 + i * 0.33;
  cal.Terms = new TCalRange(cmF1, cmRT, f);
  for (int i = 0; i < n; ++i) {
    TCalPoint* p = cal.Terms->GetPoint(i);
    for (int port = 0; port < 2; ++port) {
      p->A[port] = TComplex{0.9 + i * 1e-6, -0.1};
      p->B[port] = TComplex{0.01, 0.02 * port};
      p->C[port] = TComplex{-0.05, i * 1e-7};
      p->D[port] = TComplex{0.8, 0.3};
    }
  }
  cal.Method[0] = cmF1;
  cal.Method[1] = cmRT;
  cal.Settings.NPoints = n;
  cal.Settings.MinFrequency = f.front();
  cal.Settings.MaxFrequency = f.back();
  cal.Segments = {TSegment{}};
  cal.DataTime = "2026-12-10 12:00:00";
  cal.KitLabel = "Kit";
}

void BM_WriteToStream(benchmark::State& state) {
  TCalibr cal;
  Fill(cal);
  std::vector<uint8_t> form;
  for (auto _ : state) {
    cal.WriteToStream(form);
    benchmark::DoNotOptimize(form.data());
  }
  // The bytes per run come from the form left by the last iteration, so throughput is iterations
  // times that size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(form.size()));
}
BENCHMARK(BM_WriteToStream)->Unit(benchmark::kMillisecond);

void BM_ReadFromStream(benchmark::State& state) {
  TCalibr cal;
  Fill(cal);
  std::vector<uint8_t> form;
  // The form is written once outside the loop, so only reading is timed; the same target takes
  // every read.
  cal.WriteToStream(form);
  TCalibr target;
  for (auto _ : state) {
    // A read that does not end Loaded fails the benchmark instead of timing a failed read.
    if (target.ReadFromStream(form).Status != TCalibrationForm::TStatus::Loaded) state.SkipWithError("not loaded");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(form.size()));
}
BENCHMARK(BM_ReadFromStream)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state) {
  TCalibr cal;
  Fill(cal);
  const std::string path = (Folder() / "save.cal").string();
  // Every iteration saves over the same path; the file's size after the loop gives the bytes.
  for (auto _ : state) cal.SaveToFile(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile(benchmark::State& state) {
  TCalibr cal;
  Fill(cal);
  const std::string path = (Folder() / "load.cal").string();
  // Saved once before timing, so each iteration reads the same file.
  cal.SaveToFile(path);
  TCalibr target;
  for (auto _ : state) {
    if (target.LoadFromFile(path).Status != TCalibrationForm::TStatus::Loaded) state.SkipWithError("not loaded");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

}  // namespace
