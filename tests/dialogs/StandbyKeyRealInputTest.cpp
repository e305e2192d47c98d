// The Run/Standby soft key of the running program, pressed by real X input (xdotool) on a virtual
// display with a window manager, the pointer left resting on the key: the instrument's change
// comes half a second after the press, from a posted step, and the key's picture must follow it
// then, without the pointer moving. The picture is read from what the key column last painted.
// CTest runs it through real_input_run.sh (TERVAN_REAL_INPUT); elsewhere it is skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPoint>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "shell/MainFrm.h"
#include "shell/ProgramRunSupport.h"
#include "shell/ProgramStart.h"
#include "tests/dialogs/RealInput.h"
#include "ui/PaintBox.h"
#include "widgets/RightPanel.h"

namespace {

using realinput::Xdotool;

using SteadyClock = std::chrono::steady_clock;

// The pixels of the Run/Standby key as its column last painted them.
std::vector<ui::TColor> PaintedStandbyKey() {
  TSoftKeyPanel& panel = *MainFrm->RightPanel;
  const ui::Rect r = panel.Button(TRightPanel::kRunStandby).Rect;
  const ui::Canvas& canvas = panel.GetPaintBox().KeptCanvas();
  std::vector<ui::TColor> pixels;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) pixels.push_back(canvas.Pixel(x, y));
  }
  return pixels;
}

TEST(StandbyKeyCaptionFollowsItsState, WithThePointerLeftOnTheKey) {
  if (std::getenv("TERVAN_REAL_INPUT") == nullptr) {
    GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  }
  ASSERT_EQ(QCoreApplication::instance(), nullptr) << "run it alone: the application must start on xcb";
  qputenv("QT_QPA_PLATFORM", "xcb");

  // What the key showed with the pointer on it: before the first press, once the instrument had
  // gone into standby, and once it had come out again.
  std::vector<ui::TColor> awake, asleep, awakeAgain;
  std::string captionAsleep, captionAwake;
  std::string failure;
  int swept = 0;
  int phase = 0;  // 0 aim, 1 first press made, 2 second press made, 3 done
  bool aimed = false;
  auto phaseStarted = SteadyClock::now();
  auto landedAt = SteadyClock::time_point{};
  auto overSince = SteadyClock::time_point{};
  constexpr auto kPhaseLimit = std::chrono::seconds(30);
  // Time for the paint that a change asks for; the change itself lands half a second on.
  constexpr auto kPaintTime = std::chrono::milliseconds(400);

  TProgramStart::OnRunning = [&] {
    CountSweeps(swept);
    auto* tick = new QTimer(QCoreApplication::instance());
    QObject::connect(tick, &QTimer::timeout, [&, tick] {
      const auto now = SteadyClock::now();
      // A failure names the phase (the presses type no keys) and the windows up.
      auto finish = [&](const std::string& why) {
        failure = "phase " + std::to_string(phase) + ": " + why + "; " + realinput::WindowsUp();
        phase = 3;
      };
      if (phase < 3 && now - phaseStarted > kPhaseLimit) finish("did not end");
      if (phase == 3) {
        tick->stop();
        MainFrm->Close();
        return;
      }
      TScanner& scanner = ScannerModule->GetScanner();
      TSoftKeyPanel& panel = *MainFrm->RightPanel;
      const ui::Rect r = panel.Button(TRightPanel::kRunStandby).Rect;
      if (phase == 0) {
        if (swept < 1 || QApplication::activeModalWidget() != nullptr || r.Width() <= 0 || scanner.IsWaiting()) return;
        const bool over = panel.GetPaintBox().underMouse() && panel.HotIndex() == TRightPanel::kRunStandby;
        if (!aimed || !over) {
          // From one pixel beside the key's middle onto it, so that the program hears of it.
          const QPoint g = panel.GetPaintBox().mapToGlobal(QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
          const std::string error = Xdotool({"mousemove", "--sync", QString::number(g.x() + 1), QString::number(g.y()),
                                                     "mousemove", "--sync", QString::number(g.x()), QString::number(g.y())});
          if (!error.empty()) return finish(error);
          aimed = true;
          overSince = {};
          return;
        }
        // The hover's own paint first.
        if (overSince == SteadyClock::time_point{}) overSince = now;
        if (now - overSince < kPaintTime) return;
        awake = PaintedStandbyKey();
        const std::string error = Xdotool({"click", "1"});
        if (!error.empty()) return finish(error);
        phase = 1;
        phaseStarted = now;
        landedAt = {};
        return;
      }
      const bool wantStandby = phase == 1;
      if (scanner.GetStandby() != wantStandby || scanner.IsWaiting()) return;
      if (landedAt == SteadyClock::time_point{}) landedAt = now;
      if (now - landedAt < kPaintTime) return;
      if (phase == 1) {
        asleep = PaintedStandbyKey();
        captionAsleep = panel.Button(TRightPanel::kRunStandby).Caption;
        // The pointer never moved: the second press is on the same key.
        const std::string error = Xdotool({"click", "1"});
        if (!error.empty()) return finish(error);
        phase = 2;
        phaseStarted = now;
        landedAt = {};
        return;
      }
      awakeAgain = PaintedStandbyKey();
      captionAwake = panel.Button(TRightPanel::kRunStandby).Caption;
      phase = 3;
    });
    tick->start(20);
  };
  EXPECT_EQ(RunWithSwitches({"DemoMode", "English"}), 0);
  TProgramStart::OnRunning = nullptr;

  EXPECT_EQ(failure, "");
  ASSERT_FALSE(awake.empty());
  EXPECT_EQ(captionAsleep, "Run");
  EXPECT_TRUE(asleep != awake) << "the key still shows the word it had before the instrument went into standby";
  EXPECT_EQ(captionAwake, "Standby");
  EXPECT_TRUE(awakeAgain == awake) << "the key does not show the word it had before standby";
}

}  // namespace
