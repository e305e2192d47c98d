// A state saved and loaded through the running program, as a client sees it: the program started
// in-process (demonstration mode, offscreen, connected to the emulator, the sweep on hold after
// its first pass), four channels of 16,001 points, each with four traces, a marker, a memory
// and a 16,001-point calibration. A client thread on a loopback socket sends
// "MMEM:STOR:STAT ...;:SYST:ERR?" and then "MMEM:LOAD:STAT ...;:SYST:ERR?" and times each line
// to its reply. Beside it, in the same iterations, the same number of bytes written to a file
// with fsync and read back. Counters, medians of the iterations: "save_ms" and "load_ms" to the
// reply, "total_ms" the two together, "raw_ms" the plain file, "ratio" total over raw; "goal_ms"
// what a save and a load of that type may take, "builds" the channel sweep lists built per load.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "InProcessProgram.h"
#include "DialogBenchRig.h"
#include "SmokeRun.h"
#include "automation/ScpiServer.h"
#include "display/RangeView.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "platform/Paths.h"
#include "shell/MainFrm.h"
#include "shell/ProgramStart.h"
#include "ui/Application.h"
#include "ui/EventLoop.h"
#include "ui/QtTcp.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPoints = 16001;
constexpr const char* kTypes[] = {"STAT", "CST", "DST", "CDST"};
constexpr double kGoalMs[] = {100, 200, 100, 200};
// Longer than a chart's redraw interval and the paint of four full charts after it.
constexpr int kSettleMs = 5 * TRangeView::RedrawIntervalMs;

// The program, started once for the run in a private data root, connected, with its four
// channels filled; stopped at exit before the application and the start's statics go.
struct TRunningProgram {
  TRunningProgram() {
    Root = benchprogram::StartOnce("bench_state_roundtrip", "tervan-roundtrip");
    Ready = ui::EventLoop::WaitUntil(
        [] { return ScannerModule != nullptr && ScannerModule->GetScanner().Connected && MainFrm != nullptr && MainFrm->GetView(0) != nullptr; },
        60000);
    if (!Ready) return;
    ScannerModule->SetTriggerMode(TScannerModule::Hold);
    MainFrm->ChangeLayout(5, 4);
    for (int v = 0; v < 4; ++v) {
      TRangeView& view = *MainFrm->GetView(v);
      benchrig::SetPoints(*view.Range, kPoints, 100.0 + v, 1100.0 + 10 * v);
      benchrig::FillView(view, 4, true, 0.01 * v);
    }
    Server.Log = nullptr;
    Ready = Server.Listen("127.0.0.1", 0);
  }

  // Each round starts from the same channels: calibrated, then measured (a calibration makes
  // earlier data stale), as a load of a type without them leaves them otherwise.
  void Refill() {
    for (int v = 0; v < 4; ++v) {
      TRangeView& view = *MainFrm->GetView(v);
      benchrig::CalibrateOnOwnPoints(view, kPoints);
      benchrig::FillData(*view.Range, 0.01 * v);
      view.RecalculateTraces();
    }
  }

  fs::path Root;
  bool Ready = false;
  automation::TScpiServer Server;
};

TRunningProgram& Program() {
  static TRunningProgram* program = new TRunningProgram();
  return *program;
}

int Loopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
  close(fd);
  return -1;
}

// Sends the line and reads its reply (one line); the seconds from the send to the reply's end.
double Ask(int fd, const std::string& line, std::string& reply) {
  reply.clear();
  const auto start = std::chrono::steady_clock::now();
  if (send(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) return 0;
  char buf[4096];
  while (reply.empty() || reply.back() != '\n') {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two lines from a client thread while the event loop serves them; false when a reply was
// not "0,...".
bool SaveAndLoad(uint16_t port, double& save, double& load) {
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread client([&] {
    const int fd = Loopback(port);
    if (fd >= 0) {
      std::string reply;
      save = Ask(fd, "MMEM:STOR:STAT \"roundtrip\";:SYST:ERR?\n", reply);
      ok = reply.starts_with("0,");
      load = Ask(fd, "MMEM:LOAD:STAT \"roundtrip\";:SYST:ERR?\n", reply);
      ok = ok && reply.starts_with("0,");
      close(fd);
    }
    done = true;
  });
  ui::EventLoop::WaitUntil([&] { return done.load(); }, 120000);
  client.join();
  return ok;
}

// The middle of the values (the mean of the two middle ones of an even count): a loaded machine
// makes a few iterations late, which would move a mean.
double StateRoundTripMedian(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t m = values.size() / 2;
  return values.size() % 2 != 0 ? values[m] : (values[m - 1] + values[m]) / 2;
}

void BM_StateRoundTripThroughTheProgram(benchmark::State& state) {
  TRunningProgram& p = Program();
  if (!p.Ready) {
    state.SkipWithError("the program did not start and connect");
    return;
  }
  const int type = static_cast<int>(state.range(0));
  MainFrm->SetSaveTypeText(kTypes[type]);
  const std::string file = (fs::path(platform::Paths::dataRoot()) / "State" / "roundtrip.cfg").string();
  const std::string rawPath = (p.Root / "raw.bin").string();
  const TScanner& scanner = ScannerModule->GetScanner();
  std::vector<double> save, load, total, raw;
  uint64_t builds = 0;
  size_t bytes = 0;
  std::string back;
  for (auto _ : state) {
    p.Refill();
    // A calibration the refill made, or the points the last load found stale, start a sweep
    // even on hold; its replies and their paints would run between the client's lines. It is
    // stopped, and the charts the refill changed are painted, before the client sends: neither
    // is part of a save's or a load's way to its reply.
    ScannerModule->StopSweep();
    ui::EventLoop::WaitMs(kSettleMs);
    double s = 0, l = 0;
    const uint64_t built = scanner.ListsBuilt;
    if (!SaveAndLoad(p.Server.Port(), s, l)) {
      state.SkipWithError("MMEM:STOR:STAT or MMEM:LOAD:STAT failed");
      break;
    }
    builds += scanner.ListsBuilt - built;
    state.SetIterationTime(s + l);
    save.push_back(s);
    load.push_back(l);
    total.push_back(s + l);
    std::error_code ec;
    bytes = static_cast<size_t>(fs::file_size(file, ec));
    const std::string same(bytes, 'x');
    const auto started = std::chrono::steady_clock::now();
    benchrig::RawWriteAndRead(rawPath, same, back);
    benchmark::DoNotOptimize(back.data());
    raw.push_back(benchrig::Seconds(started));
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && !raw.empty()) {
    const double rawMedian = StateRoundTripMedian(raw);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["save_ms"] = 1e3 * StateRoundTripMedian(save);
    state.counters["load_ms"] = 1e3 * StateRoundTripMedian(load);
    state.counters["total_ms"] = 1e3 * StateRoundTripMedian(total);
    state.counters["raw_ms"] = 1e3 * rawMedian;
    if (rawMedian > 0) state.counters["ratio"] = StateRoundTripMedian(total) / rawMedian;
    state.counters["goal_ms"] = kGoalMs[type];
    state.counters["builds"] = static_cast<double>(builds) / n;
  }
}
BENCHMARK(BM_StateRoundTripThroughTheProgram)
    ->ArgName("STAT_CST_DST_CDST")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsmoke::Iterations(15));

}  // namespace
