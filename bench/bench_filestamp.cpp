// What the change check of one of the program's own files costs: the stamp taken of a kit-sized
// file, of a settings-sized one, and of states with data of 8, 16 and 64 MB, which are judged by
// all their bytes, read through one buffer. The small files' check should stay in the tens of
// microseconds; the large ones' grow with their size (O(N)) and no more.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "BenchFolder.h"
#include "platform/AtomicFile.h"

namespace {

const std::filesystem::path& Folder() {
  static const benchfolder::TTemporary folder("tervan-bench-stamp");
  return folder.Path();
}

// A file of that many random bytes, made once.
std::string FileOf(int64_t bytes) {
  static std::map<int64_t, std::string> made;
  if (const auto it = made.find(bytes); it != made.end()) return it->second;
  const std::string path = (Folder() / ("file-" + std::to_string(bytes))).string();
  std::string text(static_cast<size_t>(bytes), '\0');
  std::mt19937 rng(static_cast<unsigned>(bytes));
  for (char& c : text) c = static_cast<char>(rng());
  if (!platform::AtomicFile::write(path, text)) std::abort();
  made.emplace(bytes, path);
  return path;
}

void BM_StampSmallFile(benchmark::State& state) {
  const std::string path = FileOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(platform::AtomicFile::stamp(path));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StampSmallFile)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_StampLargeFile(benchmark::State& state) {
  const std::string path = FileOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(platform::AtomicFile::stamp(path));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StampLargeFile)
    ->Arg(8 << 20)
    ->Arg(16 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
