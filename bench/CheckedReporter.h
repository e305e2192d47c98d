#pragma once
// The report of a benchmark program that also holds the run to account: a benchmark that
// stopped with an error (State::SkipWithError: its fixture or its peer did not do the work) or
// ran no iteration timed nothing, and its figure would be read as if it had. The program then
// ends with 1 after naming each one on standard error, so that a run of it (and the smoke test
// that runs every program) fails instead of printing figures that mean nothing.
//
// What it shows is what Google Benchmark's own main would show: the console table, JSON or CSV
// as --benchmark_format (or BENCHMARK_FORMAT) asks, on standard output; --benchmark_out and
// --benchmark_out_format are the library's own, since no file report is handed to it. The
// check sits beside the report and writes nothing into it, so a JSON run is one JSON document.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace benchmark {
// The library's own settings as Initialize read them from the arguments and the environment;
// exported by the library, though its header does not declare them.
extern std::string FLAGS_benchmark_format;
}  // namespace benchmark

namespace benchrig {

class TCheckedReporter : public benchmark::BenchmarkReporter {
 public:
  // The report the run asked for; console: options of the console table (call after
  // benchmark::Initialize, which reads the arguments). An unknown format leaves no report:
  // Shown() says so and the program should end with UnknownFormat().
  explicit TCheckedReporter(benchmark::ConsoleReporter::OutputOptions console =
                                benchmark::ConsoleReporter::OO_Defaults)
      : format_(benchmark::FLAGS_benchmark_format) {
    if (format_ == "console") {
      shown_ = std::make_unique<benchmark::ConsoleReporter>(console);
    } else if (format_ == "json") {
      shown_ = std::make_unique<benchmark::JSONReporter>();
    } else if (format_ == "csv") {
      // The library's own CSV report, deprecated in its header but still what --benchmark_format=csv gives.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      shown_ = std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
    }
  }

  // Whether the format named a report the library has.
  bool Shown() const { return shown_ != nullptr; }
  // The exit code for a format the library has no report of, after saying so.
  int UnknownFormat(std::ostream& out) const {
    out << "Unexpected format: '" << format_ << "' (console, json or csv)\n";
    return 1;
  }
  // Whether the figures go out as the console table: a program's own summary then follows
  // them; with a machine-read format it goes to standard error, so the output stays whole.
  bool Console() const { return format_ == "console"; }
  std::ostream& SummaryStream() const { return Console() ? std::cout : std::cerr; }

  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      if (run.error_occurred) {
        faults_.push_back(run.benchmark_name() + ": " + run.error_message);
      } else if (run.iterations == 0) {
        faults_.push_back(run.benchmark_name() + ": no iteration was timed");
      }
    }
    shown_->ReportRuns(runs);
  }
  void Finalize() override { shown_->Finalize(); }

  // 0 when every benchmark that ran timed its work; otherwise names the others on out and
  // gives 1. matched: what RunSpecifiedBenchmarks answered, the benchmarks the selection
  // matched; none is a run that timed nothing at all (a selection that names no benchmark, as
  // one left behind by a renamed benchmark), and fails too.
  int ExitCode(std::ostream& out, size_t matched) const {
    if (matched == 0) {
      out << "\nno benchmark ran: the selection matches none of this program's benchmarks\n";
      return 1;
    }
    if (faults_.empty()) return 0;
    out << "\n" << faults_.size() << (faults_.size() == 1 ? " benchmark" : " benchmarks")
        << " timed nothing that can be trusted:\n";
    for (const std::string& fault : faults_) out << "  " << fault << "\n";
    return 1;
  }

 private:
  std::string format_;
  std::unique_ptr<benchmark::BenchmarkReporter> shown_;
  std::vector<std::string> faults_;
};

}  // namespace benchrig
