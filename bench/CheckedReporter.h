#pragma once
// The console report of a benchmark program that also holds the run to account: a benchmark
// that stopped with an error (State::SkipWithError: its fixture or its peer did not do the
// work) or ran no iteration timed nothing, and its figure would be read as if it had. The
// program then ends with 1 after naming each one, so that a run of it (and the smoke test that
// runs every program) fails instead of printing figures that mean nothing.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace benchrig {

class TCheckedReporter : public benchmark::ConsoleReporter {
 public:
  explicit TCheckedReporter(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      if (run.error_occurred) {
        faults_.push_back(run.benchmark_name() + ": " + run.error_message);
      } else if (run.iterations == 0) {
        faults_.push_back(run.benchmark_name() + ": no iteration was timed");
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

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
  std::vector<std::string> faults_;
};

}  // namespace benchrig
