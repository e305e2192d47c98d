// The whole program in demonstration mode, on the real Qt event loop and real time, with an
// instrument that keeps failing while USB stays up (the emulator's own faults: a point lost in
// every pass, then silence). The engine gives the link up again and again; each renewal after a
// pause is made when its pause is over, although Qt fires timers of two seconds and more up to a
// twentieth of their time early, and once the instrument is well the link comes back within the
// pause and sweeps whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "instrument/EmulatorBackend.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "instrument/SweepWaits.h"
#include "model/RunMode.h"
#include "platform/UsbBackend.h"
#include "shell/MainFrm.h"
#include "shell/ProgramRunSupport.h"
#include "shell/ProgramStart.h"
#include "ui/Application.h"
#include "ui/EventLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two seconds: the shortest pause Qt times with a coarse timer, the kind that fires early.
constexpr int64_t kPauseMs = 2000;
// What a renewal may take beyond its pause: discovery and the link's threads.
constexpr int64_t kRenewSlackMs = 1000;

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class LinkComesBackWhenTimersFireEarly : public ::testing::Test {
 protected:
  void SetUp() override { ui::Application::ForTests(); }
  void TearDown() override {
    TProgramStart::OnRunning = nullptr;
    ResetRunMode();
  }

  static TScanner& Engine() { return ScannerModule->GetScanner(); }
  static EmulatorBackend* Emulator() { return dynamic_cast<EmulatorBackend*>(&platform::UsbBackend::get()); }

  // Runs the demonstration program; body runs inside its event loop once the instrument has
  // swept, then the program closes.
  void RunProgram(const std::function<void()>& body) {
    bool reached = false;
    TProgramStart::OnRunning = [&] {
      CountSweeps(swept);
      reached = ui::EventLoop::WaitUntil([&] { return swept > 0; }, 30000);
      if (reached) body();
      TProgramStart::RequestClose();
    };
    EXPECT_EQ(RunWithSwitches({"DemoMode"}), 0);
    EXPECT_TRUE(reached) << "the emulator did not sweep";
  }

  // Waits until the engine gives the link up once more (a renewal without a pause may have
  // made it again before the wait looks), at most limitMs; false when it kept it.
  bool AwaitGiveUp(int64_t limitMs) {
    const bool gaveUp =
        ui::EventLoop::WaitUntil([&] { return TSweepWaits::LinkLosses() > losses; }, static_cast<int>(limitMs));
    losses = TSweepWaits::LinkLosses();
    return gaveUp;
  }
  // Waits until the link is made again; the milliseconds it took, or -1 after limitMs.
  static int64_t AwaitRenewal(int64_t limitMs) {
    const Clock::time_point from = Clock::now();
    if (!ui::EventLoop::WaitUntil([] { return Engine().Connected; }, static_cast<int>(limitMs))) return -1;
    return MsSince(from);
  }

  // The renewals while the fault lasts: the first comes at once, each later one after the
  // pause, not before it and not much after it. Then the fault ends inside the last pause; the
  // link is made again when it is over and a whole sweep ends the problem.
  void WalkRenewals(int pacedRenewals, const std::function<void()>& healed, int64_t giveUpWithinMs) {
    losses = TSweepWaits::LinkLosses();
    ASSERT_TRUE(AwaitGiveUp(giveUpWithinMs)) << "the fault did not end the link";
    EXPECT_GE(AwaitRenewal(kRenewSlackMs), 0) << "the first renewal comes at once";
    for (int k = 1; k <= pacedRenewals; ++k) {
      SCOPED_TRACE("renewal after a pause, " + std::to_string(k));
      ASSERT_TRUE(AwaitGiveUp(giveUpWithinMs)) << "the fault did not end the link again";
      if (k == pacedRenewals) healed();
      // The pause counts from the give-up, which the wait saw within a few milliseconds.
      const int64_t took = AwaitRenewal(kPauseMs + kRenewSlackMs + 30000);
      ASSERT_GE(took, 0) << "the link never came back";
      EXPECT_GE(took, kPauseMs - 50) << "renewed before its pause was over";
      EXPECT_LE(took, kPauseMs + kRenewSlackMs) << "renewed " << took - kPauseMs << " ms after its pause";
    }
    const int before = swept;
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return swept > before + 1; }, 15000)) << "no whole sweep after the fault";
    EXPECT_TRUE(Engine().Connected);
    EXPECT_TRUE(Engine().GetLinkProblem().empty()) << Engine().GetLinkProblem();
  }

  int swept = 0;
  uint64_t losses = 0;
};

TEST_F(LinkComesBackWhenTimersFireEarly, AfterPointsLostInEveryPass) {
  RunProgram([&] {
    EmulatorBackend* emulator = Emulator();
    ASSERT_NE(emulator, nullptr);
    Engine().SetRenewPauses(kPauseMs, kPauseMs);
    emulator->SetLostPoint(0);
    // A connection settles for three seconds before it sweeps and loses its points.
    WalkRenewals(3, [&] { emulator->SetLostPoint(-1); }, TScanner::SettleMs + 5000);
    EXPECT_EQ(Engine().GetLinkProblem(), "");
  });
}

TEST_F(LinkComesBackWhenTimersFireEarly, AfterASilentInstrument) {
  RunProgram([&] {
    EmulatorBackend* emulator = Emulator();
    ASSERT_NE(emulator, nullptr);
    Engine().SetRenewPauses(kPauseMs, kPauseMs);
    emulator->SetSilent(true);
    // Settling, then two silences of the sweep watch's floor.
    WalkRenewals(2, [&] { emulator->SetSilent(false); }, TScanner::SettleMs + 2 * TScanner::MinReplyTimeoutMs + 5000);
  });
}

}  // namespace
