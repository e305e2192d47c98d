// The main window when the instrument falls silent, loses a point of every pass or loses end
// records, while USB stays up: the status bar names it ("No reply from the instrument", "The
// instrument loses measured points", "The instrument loses the ends of its sweeps") until the
// instrument works again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "instrument/FaultyEmulator.h"
#include "instrument/SweepWaits.h"
#include "shell/MainFrmRig.h"
#include "ui/Label.h"

namespace {

class SweepTimeoutStatus : public MainFrmRig {
 protected:
  // The program in demonstration mode on the faulty emulator, connected and sweeping; each end
  // of the link counts in disconnects.
  void Start() {
    Build("DemoMode");
    instrument = std::make_unique<scannertest::TFaultyEmulator>(4);
    scoped = std::make_unique<platform::ScopedUsbBackend>(*instrument);
    RunDelayedStart();
    clock.advanceMs(EmulatorBackend::kNoticeDelayMs);
    queue.runPending();
    FinishConnect();
    const auto disconnected = scanner().OnDisconnect;
    scanner().OnDisconnect = [this, disconnected](TFObject* sender) {
      ++disconnects;
      if (disconnected) disconnected(sender);
    };
  }
  // Runs the queue until pred holds; false after 20 s of real time. The fake clock moves only
  // through a connect sequence.
  bool PumpUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      queue.runPending();
      if (scanner().IsConnecting()) clock.advanceMs(TManualWaiter::StepMs);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  std::unique_ptr<scannertest::TFaultyEmulator> instrument;
  std::unique_ptr<platform::ScopedUsbBackend> scoped;
  int disconnects = 0;
};

TEST_F(SweepTimeoutStatus, ASilentInstrumentIsNamedUntilItAnswersAgain) {
  Start();
  ASSERT_TRUE(scanner().Connected);
  ASSERT_EQ(ScannerModule->TriggerMode, TScannerModule::Continuous);
  EXPECT_EQ(frm->lbReady->Caption(), "Ready");

  instrument->Stall = true;
  // Whatever was still on its way is taken; then the silences run out on the fake clock.
  for (int i = 0; i < 20 && disconnects == 0; ++i) {
    queue.runPending();
    clock.advanceMs(scanner().GetReplyTimeoutMs());
    queue.runPending();
  }
  ASSERT_EQ(disconnects, 1);
  EXPECT_TRUE(scanner().Connected) << "found again at once";
  FinishConnect();
  EXPECT_EQ(frm->lbReady->Caption(), "No reply from the instrument");
  EXPECT_EQ(frm->lbReady->GetFont().Color, 0x686FB0);

  instrument->Stall = false;
  ASSERT_TRUE(PumpUntil([&] { return frm->lbReady->Caption() == "Ready"; }));
  EXPECT_TRUE(scanner().GetLinkProblem().empty());
  scanner().Disconnect();  // before the instrument goes
}

// The last point of every pass comes with a code no point has: each pass ends short. The engine
// gives the link up after a few restarts and the status names why, through every new
// connection, until a pass comes through whole.
TEST_F(SweepTimeoutStatus, PassRestartsBoundedAndTheLostPointsNamedUntilAWholePass) {
  Start();
  ASSERT_TRUE(scanner().Connected);
  ASSERT_EQ(ScannerModule->TriggerMode, TScannerModule::Continuous);
  ASSERT_NE(scanner().CurrentRange(), nullptr);
  instrument->SetLostPoint(scanner().CurrentRange()->GetCount() - 1);
  ASSERT_TRUE(PumpUntil([&] { return disconnects >= 1; }));
  ASSERT_TRUE(PumpUntil([&] { return scanner().Connected && !scanner().IsConnecting(); }));
  EXPECT_EQ(frm->lbReady->Caption(), "The instrument loses measured points");
  EXPECT_EQ(frm->lbReady->GetFont().Color, 0x686FB0);

  instrument->SetLostPoint(-1);
  ASSERT_TRUE(PumpUntil([&] { return frm->lbReady->Caption() == "Ready"; }));
  EXPECT_TRUE(scanner().GetLinkProblem().empty());
  scanner().Disconnect();  // before the instrument goes
}

// An instrument that keeps losing a point of every pass, watched for a minute as a person
// watches the status bar: from the first time the link is given up the status names the fault
// at every look, also while the link is made again, and the link is not renewed every few
// seconds for as long as it lasts: the pauses between renewals grow.
TEST_F(SweepTimeoutStatus, LosingLinkIsNamedWhileItLastsAndReconnectsArePaced) {
  Start();
  ASSERT_TRUE(scanner().Connected);
  ASSERT_EQ(ScannerModule->TriggerMode, TScannerModule::Continuous);
  ASSERT_NE(scanner().CurrentRange(), nullptr);
  // The fake-clock time of every link the engine gave up, as seen at the looks.
  std::vector<int64_t> lostAt;
  uint64_t losses = TSweepWaits::LinkLosses();
  instrument->SetLostPoint(scanner().CurrentRange()->GetCount() - 1);
  ASSERT_TRUE(PumpUntil([&] { return TSweepWaits::LinkLosses() != losses; }));
  losses = TSweepWaits::LinkLosses();
  const int64_t start = clock.steadyMs();
  lostAt.push_back(start);
  // A look at every 10 ms of the clock; the replies of the emulator come in real time between.
  int looks = 0, named = 0;
  std::string other;
  while (clock.steadyMs() - start < 60000) {
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < settled) {
      queue.runPending();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    clock.advanceMs(10);
    queue.runPending();
    ui::Timer::Fake::RunDue();
    ++looks;
    if (TSweepWaits::LinkLosses() != losses) {
      losses = TSweepWaits::LinkLosses();
      lostAt.push_back(clock.steadyMs());
    }
    const std::string caption = frm->lbReady->Caption();
    if (caption == "The instrument loses measured points") {
      ++named;
    } else if (other.empty()) {
      other = caption + " at " + std::to_string(clock.steadyMs() - start) + " ms";
    }
  }
  EXPECT_EQ(named, looks) << "first other caption: " << other;
  // At once the first time (a passing fault is over quickly), then ever longer pauses.
  ASSERT_GE(lostAt.size(), 2u);
  EXPECT_LE(lostAt.size(), 6u) << "the link was renewed " << lostAt.size() << " times in a minute";
  for (size_t i = 2; i < lostAt.size(); ++i) {
    EXPECT_GT(lostAt[i] - lostAt[i - 1], lostAt[i - 1] - lostAt[i - 2]) << i;
  }

  // The fault ends: the link is made again within the longest pause and the status reads Ready.
  instrument->SetLostPoint(-1);
  for (int ms = 0; ms < 60000 && frm->lbReady->Caption() != "Ready"; ms += 10) {
    queue.runPending();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    clock.advanceMs(10);
    queue.runPending();
    ui::Timer::Fake::RunDue();
  }
  EXPECT_EQ(frm->lbReady->Caption(), "Ready");
  scanner().Disconnect();  // before the instrument goes
}

// An end record lost now and then: the restarted pass comes whole and the link stays, but each
// loss costs the sweep watch's wait; the status names it until a run of whole passes.
TEST_F(SweepTimeoutStatus, LostEndRecordsAreNamedUntilARunOfWholePasses) {
  Start();
  ASSERT_TRUE(scanner().Connected);
  ASSERT_EQ(ScannerModule->TriggerMode, TScannerModule::Continuous);
  instrument->DropEnds = true;
  ASSERT_TRUE(PumpUntil([&] { return instrument->GetEndsDropped() > 0; }));
  instrument->DropEnds = false;
  // The replies on their way are taken (the reader thread posts them); then the silence runs out
  // on the fake clock. A reply taken late moves the silence on: the clock moves again.
  for (int i = 0; i < 20 && frm->lbReady->Caption() == "Ready" && disconnects == 0; ++i) {
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < settled) {
      queue.runPending();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    clock.advanceMs(scanner().GetReplyTimeoutMs());
    queue.runPending();
  }
  EXPECT_EQ(frm->lbReady->Caption(), "The instrument loses the ends of its sweeps");
  EXPECT_EQ(frm->lbReady->GetFont().Color, 0x686FB0);
  EXPECT_EQ(disconnects, 0);
  ASSERT_TRUE(PumpUntil([&] { return frm->lbReady->Caption() == "Ready"; }));
  EXPECT_TRUE(scanner().GetLinkProblem().empty());
  scanner().Disconnect();  // before the instrument goes
}

}  // namespace
