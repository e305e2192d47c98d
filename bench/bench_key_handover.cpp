// A typed key's way from the window system to the widget, with thirty windows of the program
// shown, through the hand-over of typed keys, beside Qt's own handling of the same key with no
// hand-over installed. Two cases: no modal run (the key for the main window), and a modal run
// whose window takes the key while twenty-nine windows below it are blocked. Each peer run
// reports ours / peer as "ratio".
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>
#include <vector>

#include "PeerTiming.h"
#include "ui/KeyHandOver.h"
#include "ui/ModalRuns.h"

// The window system's entry of the GUI application, as a platform hands a key over at once.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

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

void TypeKey(QWindow* window) {
  qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), false, 1);
  qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), false, 1);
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
  benchrig::MeasureBesidePeer(state, name, peer, [&] { TypeKey(window); });
  if (target.Keys == before) state.SkipWithError("no key reached the window");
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
