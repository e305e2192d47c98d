// Number text: writing and reading one double (the reported time is nanoseconds per value), and
// splitting a nine-number Touchstone data line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/NumberFormat.h"
#include "base/NumberText.h"

namespace {

std::vector<double> SampleValues() {
  // A fixed seed gives the same 4096 values on every run, with magnitudes spread from about 1e-12
  // to 1e12.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  std::vector<double> values(4096);
  for (double& v : values) v = mantissa(rng) * std::pow(10.0, exponent(rng));
  return values;
}

void BM_FloatToText(benchmark::State& state) {
  const std::vector<double> values = SampleValues();
  size_t i = 0;
  for (auto _ : state) {
    // Masking with 4095 cycles through the 4096 values because 4096 is a power of two, e.g. i =
    // 4097 reads index 1.
    std::string text = FloatToText(values[i++ & 4095]);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatToText);

void BM_TryTextToFloat(benchmark::State& state) {
  std::vector<std::string> texts;
  // The texts are FloatToText's own output, so this times reading back what the writer produces.
  for (double v : SampleValues()) texts.push_back(FloatToText(v));
  size_t i = 0;
  for (auto _ : state) {
    auto v = TryTextToFloat(texts[i++ & 4095]);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TryTextToFloat);

void BM_TryTextToFloatComma(benchmark::State& state) {
  std::vector<std::string> texts;
  for (double v : SampleValues()) {
    std::string t = FloatToText(v);
    // Every '.' becomes ',' to time reading with a decimal comma; digits, signs and exponents are
    // left as they are.
    for (char& c : t) c = c == '.' ? ',' : c;
    texts.push_back(t);
  }
  size_t i = 0;
  for (auto _ : state) {
    auto v = TryTextToFloat(texts[i++ & 4095]);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TryTextToFloatComma);

void BM_ParseNumberListDataLine(benchmark::State& state) {
  const std::string line =
      "1.00000000E+08\t 5.00000000E-01\t-2.50000000E-01\t 1.00000000E-02\t 0.00000000E+00\t"
      " 3.12500000E-02\t-7.50000000E-01\t 9.99999999E-01\t-1.23456789E-05";
  std::vector<double> numbers;
  for (auto _ : state) {
    ParseNumberList(line, numbers);
    benchmark::DoNotOptimize(numbers.data());
  }
  // Nine numbers per line, so the items rate counts numbers parsed rather than lines.
  state.SetItemsProcessed(state.iterations() * 9);
}
BENCHMARK(BM_ParseNumberListDataLine);

}  // namespace
