// How often the sweep lists are built when several channels change at once: a state load, a
// layout change and a preset set channel after channel, and each channel's list is built once,
// after the last one is set. The main window in demonstration mode, connected to the emulator.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "display/RangeView.h"
#include "model/FPoint.h"
#include "model/Range.h"
#include "shell/MainFrmRig.h"

namespace {

class StateLoadBuildsEachSweepListOnce : public MainFrmRig {
 protected:
  void SetUp() override {
    Build("DemoMode");
    RunDelayedStart();
    clock.advanceMs(EmulatorBackend::kNoticeDelayMs);
    queue.runPending();
    FinishConnect();
    ASSERT_TRUE(scanner().Connected);
  }
  void TearDown() override {
    if (ScannerModule) scanner().Disconnect();  // before the instrument goes
    MainFrmRig::TearDown();
  }

  // Four channels in layout 5, each on its own number of points.
  void FourChannels() {
    frm->ChangeLayout(5, 4);
    for (int v = 0; v < 4; ++v) frm->GetChannel(v)->SetPointCount(21 + 10 * v);
  }

  // The lists built by `action`, and checks that the scan list holds every channel that is
  // shown, in order, each with a whole list for its points.
  uint64_t Builds(const std::function<void()>& action) {
    const uint64_t before = scanner().ListsBuilt;
    action();
    const uint64_t built = scanner().ListsBuilt - before;
    int entry = 0;
    for (int v = 0; v < TMainFrm::kViewCount; ++v) {
      TRange* range = frm->GetChannel(v);
      if (!range->ChangeNotify) continue;
      EXPECT_LT(static_cast<size_t>(entry), scanner().ScanList.size()) << "channel " << v;
      if (static_cast<size_t>(entry) >= scanner().ScanList.size()) break;
      const TScanItem& item = scanner().ScanList[static_cast<size_t>(entry++)];
      EXPECT_EQ(item.Range, range) << "entry " << entry - 1;
      // A record per point and the end record, with the synthesizer and timing records around.
      EXPECT_GT(item.Commands.size(), static_cast<size_t>(range->GetCount())) << "channel " << v;
    }
    EXPECT_EQ(scanner().ScanList.size(), static_cast<size_t>(entry));
    return built;
  }

  // Runs the queue (the emulator answers from its own thread) until pred holds; false after 20 s.
  bool PumpUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      queue.runPending();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  static int Measured(const TRange& range) {
    int n = 0;
    for (int i = 0; i < range.GetCount(); ++i) n += range.GetPoint(i)->Measured ? 1 : 0;
    return n;
  }
};

TEST_F(StateLoadBuildsEachSweepListOnce, ForEveryTriggerModeAndLayout) {
  // A state keeps the trigger mode (hold as single) and starts the sweep of its channels.
  struct TCase {
    const char* Name;
    int Layout;
    int Channels;
    int Mode;
  };
  const TCase cases[] = {{"four-continuous", 5, 4, TScannerModule::Continuous},
                         {"two-continuous", 2, 2, TScannerModule::Continuous},
                         {"four-single", 5, 4, TScannerModule::Single},
                         {"three-single", 3, 3, TScannerModule::Single}};
  FourChannels();
  for (const TCase& c : cases) {
    frm->ChangeLayout(c.Layout, c.Channels);
    ScannerModule->SetTriggerMode(c.Mode);
    frm->SaveState(c.Name);
  }
  ScannerModule->SetTriggerMode(TScannerModule::Hold);
  frm->ChangeLayout(0, 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Builds([&] { frm->LoadState(c.Name); }), static_cast<uint64_t>(c.Channels));
    EXPECT_EQ(frm->ChannelCount, c.Channels);
    EXPECT_EQ(ScannerModule->TriggerMode, c.Mode);
    EXPECT_EQ(scanner().GetState(), TScanner::MEAS);
    EXPECT_EQ(scanner().GetCurrentItem(), 0);
  }
}

// The sweep that runs while the state loads ends there; the one the load starts measures the
// loaded channels whole, on the lists built for them.
TEST_F(StateLoadBuildsEachSweepListOnce, TheLoadsSweepMeasuresTheLoadedChannels) {
  FourChannels();
  frm->SaveState("four");
  frm->ChangeLayout(0, 1);
  ScannerModule->SetTriggerMode(TScannerModule::Continuous);
  ASSERT_EQ(scanner().GetState(), TScanner::MEAS);
  EXPECT_EQ(Builds([&] { frm->LoadState("four"); }), 4u);
  int sweeps = 0;
  const auto done = ScannerModule->OnSweepDone;
  ScannerModule->OnSweepDone = [&](TFObject* sender) {
    ++sweeps;
    if (done) done(sender);
  };
  ASSERT_TRUE(PumpUntil([&] { return sweeps > 0; }));
  for (int v = 0; v < 4; ++v) {
    const TRange& range = *frm->GetChannel(v);
    EXPECT_EQ(range.GetCount(), 21 + 10 * v);
    EXPECT_EQ(Measured(range), range.GetCount()) << "channel " << v;
  }
}

// A layout change, the maximised view and a preset: each shown channel's list once.
TEST_F(StateLoadBuildsEachSweepListOnce, LayoutChangesAndPreset) {
  FourChannels();
  ScannerModule->SetTriggerMode(TScannerModule::Continuous);
  struct TCase {
    const char* What;
    std::function<void()> Action;
    uint64_t Lists;
  };
  const TCase cases[] = {
      {"four to one", [&] { frm->ChangeLayout(0, 1); }, 1},
      {"one to four", [&] { frm->ChangeLayout(5, 4); }, 4},
      {"four to two", [&] { frm->ChangeLayout(1, 2); }, 2},
      {"two to three", [&] { frm->ChangeLayout(3, 3); }, 3},
      {"maximised", [&] { frm->SetViewMaximized(true); }, 1},
      {"another one maximised", [&] { frm->SetActiveView(2); }, 1},
      {"back from maximised", [&] { frm->SetViewMaximized(false); }, 3},
      {"preset", [&] { frm->Preset(); }, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Builds(c.Action), c.Lists);
    EXPECT_EQ(scanner().GetState(), TScanner::MEAS);
  }
}

}  // namespace
