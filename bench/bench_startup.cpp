// From the start of the program (in-process, offscreen, a fresh data root, one channel) to the
// first completed sweep in demonstration mode. The figure includes the emulator's rediscovery
// after the firmware upload and the connect sequence's settling time of the instrument. Beside
// the wall time it reports the CPU seconds the whole process (every thread) spent per start: the
// start is mostly waiting, so that figure shows whether the waits sleep or spin. The phases, in
// seconds from the start (the mean over the starts, each seen when the event that reached it
// has been handled): "made_s" the modules and the main window
// made, "views_s" the channel windows made by the delayed start, "linked_s" the link up (the
// firmware loaded, the instrument found again and its factory data read), "connected_s" the connect sequence ended,
// "sweeping_s" the first sweep under way; the sweep's end is the iteration's time.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "CpuClock.h"
#include "SmokeRun.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "shell/MainFrm.h"
#include "shell/ProgramStart.h"
#include "ui/Application.h"

namespace {

namespace fs = std::filesystem;

// A private data root, runtime and configuration folder for one start.
class TFreshRoot {
 public:
  TFreshRoot() : Root(benchfolder::MakeDataRoot("tervan-bench")) {}
  ~TFreshRoot() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  fs::path Root;
};

// Made once and never destroyed: at exit Qt's own state goes before any static of this file,
// and an application torn down after it crashes the run.
ui::Application& App() {
  static ui::Application* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_startup";
    static char* argv[] = {name, nullptr};
    return new ui::Application(argc, argv);
  }();
  return *app;
}

void BM_StartToFirstSweep(benchmark::State& state) {
  App();
  double cpu = 0;
  double wall = 0;
  int64_t starts = 0;
  // The phases' times summed over the starts, in the order the comment above names them.
  constexpr int kPhases = 5;
  const char* const phaseNames[kPhases] = {"made_s", "views_s", "linked_s", "connected_s", "sweeping_s"};
  double phaseSums[kPhases] = {};
  for (auto _ : state) {
    TFreshRoot root;
    std::vector<std::string> texts = {"tervan", "DemoMode"};
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = benchcpu::Process();
    benchcpu::TOwnCpu looks;
    TProgramStart::Start(static_cast<int>(texts.size()), argv.data());
    double phases[kPhases] = {};
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    phases[0] = since();
    // Each phase is looked for whenever the event loop has handled what woke it and is about
    // to sleep: a phase is reached by an event, so it is seen as soon as that event is handled,
    // and the look wakes nothing of its own (a timer of its own would add its wake-ups to the
    // CPU per start).
    // What the looks cost is taken out of the CPU per start.
    const auto look = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
      looks.Run([&] {
        const TScanner& scanner = ScannerModule->GetScanner();
        const bool reached[kPhases] = {true, MainFrm != nullptr && MainFrm->GetView(0) != nullptr, scanner.Connected,
                                       scanner.Connected && !scanner.IsConnecting(), scanner.GetState() == TScanner::MEAS};
        for (int i = 1; i < kPhases; ++i) {
          if (phases[i] == 0 && reached[i]) phases[i] = since();
        }
      });
    });
    QEventLoop loop;
    bool swept = false;
    auto original = ScannerModule->OnSweepDone;
    ScannerModule->OnSweepDone = [&](TFObject* sender) {
      if (!swept) {
        swept = true;
        loop.quit();
      }
      if (original) original(sender);
    };
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // a hang ends the measurement
    loop.exec();
    QObject::disconnect(look);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The start's CPU over the same span as its wall time: the stop is no part of it.
    const double cpuSeconds = benchcpu::Process() - cpuStarted - looks.Spent();
    TProgramStart::Stop();
    if (!swept) {
      state.SkipWithError("no sweep within 30 s");
      break;
    }
    state.SetIterationTime(seconds);
    cpu += cpuSeconds;
    wall += seconds;
    ++starts;
    for (int i = 0; i < kPhases; ++i) phaseSums[i] += phases[i];
  }
  if (starts > 0) {
    state.counters["cpu_s_per_start"] = cpu / static_cast<double>(starts);
    state.counters["wall_s_per_start"] = wall / static_cast<double>(starts);
    state.counters["cpu_target_s"] = 0.2;
    for (int i = 0; i < kPhases; ++i) state.counters[phaseNames[i]] = phaseSums[i] / static_cast<double>(starts);
  }
}

}  // namespace

BENCHMARK(BM_StartToFirstSweep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchsmoke::Iterations(3));
