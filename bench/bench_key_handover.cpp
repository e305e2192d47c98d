// A typed key's way from the window system to the widget, with thirty windows of the program
// shown, through the hand-over of typed keys, beside Qt's own handling of the same key with no
// hand-over installed. Two cases: no modal run (the key for the main window), and a modal run
// whose window takes the key while twenty-nine windows below it are blocked. The keys come the
// way a platform hands them over: queued, then taken from the queue by the event loop, which
// passes them to the hand-over. Ours counts that the hand-over saw every key ("handed_over",
// keys per iteration; an error when it saw none); each peer run reports ours / peer as "ratio".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <qpa/qwindowsysteminterface.h>
#include <optional>
#include <vector>

#include "PeerTiming.h"
#include "ui/KeyHandOver.h"
#include "ui/ModalRuns.h"

namespace {

// A window that takes every key.
class TKeyWindow : public QWidget {
 public:
  long Keys = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    ++Keys;
    e->accept();
  }
  void keyReleaseEvent(QKeyEvent* e) override { e->accept(); }
};

// Thirty shown windows; the first is the one typed into.
struct TWindows {
  TWindows() {
    for (int i = 0; i < 30; ++i) {
      auto w = std::make_unique<TKeyWindow>();
      w->setGeometry(10 + i, 10 + i, 200, 100);
      w->show();
      windows.push_back(std::move(w));
    }
    QCoreApplication::processEvents();
  }
  std::vector<std::unique_ptr<TKeyWindow>> windows;
};

// A plain application: the hand-over is installed only for the runs of ours.
TWindows& Windows() {
  if (QCoreApplication::instance() == nullptr) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_key_handover";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  static TWindows w;
  return w;
}

// A press and a release queued as the platform queues them, then taken from the queue as the
// event loop takes them.
void TypeKey(QWindow* window) {
  using Wsi = QWindowSystemInterface;
  Wsi::handleKeyEvent<Wsi::AsynchronousDelivery>(window, QEvent::KeyPress, Qt::Key_7, Qt::NoModifier,
                                                 QStringLiteral("7"));
  Wsi::handleKeyEvent<Wsi::AsynchronousDelivery>(window, QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier,
                                                 QStringLiteral("7"));
  Wsi::sendWindowSystemEvents(QEventLoop::AllEvents);
}

// Ours with the hand-over installed, as the program runs; the peer with none, as Qt alone
// handles a key.
void Measure(benchmark::State& state, const char* name, bool peer, bool modal) {
  TWindows& w = Windows();
  TKeyWindow& target = *w.windows.front();
  std::optional<ui::ModalRuns::Scope> run;
  if (modal) {
    target.hide();
    target.setWindowModality(Qt::ApplicationModal);
    target.show();
    run.emplace(target);
    QCoreApplication::processEvents();
  }
  QWindow* window = target.windowHandle();
  std::unique_ptr<ui::KeyHandOver> handOver;
  if (!peer) handOver = std::make_unique<ui::KeyHandOver>();
  const long before = target.Keys;
  const unsigned long seenBefore = ui::KeyHandOver::KeysSeen();
  benchrig::MeasureBesidePeer(state, name, peer, [&] { TypeKey(window); });
  const unsigned long seen = ui::KeyHandOver::KeysSeen() - seenBefore;
  if (target.Keys == before) state.SkipWithError("no key reached the window");
  if (!peer) {
    if (seen == 0) state.SkipWithError("the hand-over saw no key");
    state.counters["handed_over"] =
        state.iterations() > 0 ? static_cast<double>(seen) / static_cast<double>(state.iterations()) : 0.0;
  } else if (seen != 0) {
    state.SkipWithError("the peer's keys went through a hand-over");
  }
  handOver.reset();
  run.reset();
  if (modal) {
    target.hide();
    target.setWindowModality(Qt::NonModal);
    target.show();
    QCoreApplication::processEvents();
  }
}

void BM_KeyNoModalRun(benchmark::State& state) { Measure(state, "plain", false, false); }
void BM_KeyNoModalRun_QtPeer(benchmark::State& state) { Measure(state, "plain", true, false); }
void BM_KeyInModalRun(benchmark::State& state) { Measure(state, "modal", false, true); }
void BM_KeyInModalRun_QtPeer(benchmark::State& state) { Measure(state, "modal", true, true); }

}  // namespace

BENCHMARK(BM_KeyNoModalRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyNoModalRun_QtPeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyInModalRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyInModalRun_QtPeer)->Unit(benchmark::kMicrosecond);
