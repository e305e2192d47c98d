// The main of every benchmark program that has none of its own: Google Benchmark's, with the
// report it asks for (--benchmark_format, --benchmark_out) and the check that fails the run when
// a benchmark errs or times nothing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <iostream>

#include "CheckedReporter.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Colours only on a terminal, as the library's own report does.
  benchrig::TCheckedReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                                : benchmark::ConsoleReporter::OO_Tabular);
  if (!reporter.Shown()) return reporter.UnknownFormat(std::cerr);
  const size_t matched = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.ExitCode(std::cerr, matched);
}
