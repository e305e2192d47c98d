// The hand-over of typed keys while no window can take them: the keys wait, and the bound of
// the wait counts from the first key held, for every key behind it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <vector>
#include <qpa/qwindowsysteminterface.h>

#include "UiTest.h"
#include "ui/EventLoop.h"
#include "ui/Form.h"
#include "ui/KeyHandOver.h"

namespace {

// A window that notes when each key comes, on the clock the keys were typed by.
class TKeyWindow : public QWidget {
 public:
  explicit TKeyWindow(const QElapsedTimer& clock) : clock_(clock) {}
  std::vector<qint64> Arrivals;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    Arrivals.push_back(clock_.elapsed());
    e->accept();
  }

 private:
  const QElapsedTimer& clock_;
};

class KeyHandOverTest : public UiTest {};

// Six keys typed 300 ms apart while the run's window hides and nothing shows in its place:
// they go together once the first has waited the bound, not one per bound.
TEST_F(KeyHandOverTest, KeysHeldPastTheBoundGoTogether) {
  QElapsedTimer clock;
  TKeyWindow target(clock);
  target.setGeometry(300, 300, 100, 100);
  target.show();
  ui::EventLoop::ProcessPending();
  constexpr int kKeys = 6;
  constexpr int kSpacingMs = 300;
  const unsigned long pastBefore = ui::KeyHandOver::KeysPastBound();
  ui::Form run;
  run.SetBounds(0, 0, 50, 50);
  Driver().OnNextModal([&](ui::Form& form) {
    // The run's window goes, as the browser does for its keyboard; no window follows.
    form.SetVisible(false);
    clock.start();
    for (int i = 0; i < kKeys; ++i) {
      QTimer::singleShot(i * kSpacingMs, [&target] {
        using Wsi = QWindowSystemInterface;
        Wsi::handleKeyEvent<Wsi::AsynchronousDelivery>(target.windowHandle(), QEvent::KeyPress, Qt::Key_A,
                                                       Qt::NoModifier, QStringLiteral("a"));
        Wsi::handleKeyEvent<Wsi::AsynchronousDelivery>(target.windowHandle(), QEvent::KeyRelease, Qt::Key_A,
                                                       Qt::NoModifier, QStringLiteral("a"));
      });
    }
    ui::EventLoop::WaitUntil([&] { return target.Arrivals.size() == kKeys; }, 3 * ui::KeyHandOver::kHoldBoundMs);
    form.SetModalResult(ui::mrOk);
  });
  run.ShowModal();
  ASSERT_EQ(static_cast<size_t>(kKeys), target.Arrivals.size()) << "keys held one bound after another";
  // None went before the bound; all went at it, the last typed well before.
  EXPECT_GE(target.Arrivals.front(), ui::KeyHandOver::kHoldBoundMs - 30);
  EXPECT_LT(target.Arrivals.back(), ui::KeyHandOver::kHoldBoundMs + 600)
      << "the bound restarted behind a key that went";
  // Each press and release let go at the bound is told, so that a caller knows the keys did
  // not wait for a window.
  EXPECT_EQ(pastBefore + 2 * kKeys, ui::KeyHandOver::KeysPastBound());
}

}  // namespace
