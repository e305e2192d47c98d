// The engine on an instrument that misbehaves while USB stays up: reads that stall, an end
// record that never comes, stray bytes that shift the record boundaries. Time runs on the fake
// clock: the sweep watch is checked by moving it, never by waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "FaultyEmulator.h"
#include "ScannerSupport.h"
#include "instrument/EmulationTable.h"
#include "instrument/InThread.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerThreads.h"
#include "instrument/SweepWaits.h"
#include "model/Range.h"

namespace {

using scannertest::Sweep;
using scannertest::TEngineServices;
using scannertest::TFakeUi;
using scannertest::TFaultyEmulator;

// A K30 emulator with the faults switched off, a scanner with one channel of 11 points from
// 1000 to 2000 MHz, connected.
class LinkRecoveryRig : public ::testing::Test {
 protected:
  LinkRecoveryRig() {
    emulator.SetNoiseSeed(3);
    range = new TRange(scanner.get());
    range->SetChangeNotify(true);
    Sweep(*range, 1000, 2000, 11);
    scanner->OnConnect = [this](TFObject*) { ++connects; };
    scanner->OnDisconnect = [this](TFObject*) { ++disconnects; };
    scanner->OnSweepDone = [this](TFObject*) { ++sweepsDone; };
    range->OnPointData = [this](TFObject*) { ++pointsStored; };
  }
  ~LinkRecoveryRig() override {
    if (scanner) scanner->Disconnect();
  }

  void Connect() {
    scanner->Connect();
    fake.clock.advanceMs(EmulatorBackend::kNoticeDelayMs);
    fake.ui.runPending();
    scannertest::FinishConnect(fake, *scanner);
  }
  // Runs the user-interface queue until pred holds; false after 20 s of real time. The fake
  // clock moves only through a connect sequence.
  bool PumpUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      fake.ui.runPending();
      if (scanner->IsConnecting()) fake.clock.advanceMs(TManualWaiter::StepMs);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Moves the fake clock and runs what came due.
  void Advance(int64_t ms) {
    fake.clock.advanceMs(ms);
    fake.ui.runPending();
  }
  int Syncs() { return emulator.Count(TScannerThreads::kSyncRequest); }
  size_t ListSize() const { return scanner->ScanList.at(0).Commands.size(); }

  // Every point holds the table's reflection at its frequency.
  void ExpectTheTablesReflection() {
    const TEmulationTable& table = emulator.GetTable();
    ASSERT_FALSE(table.Empty());
    for (int i = 0; i < range->GetCount(); ++i) {
      const auto reading = table.Lookup(range->GetPointFrequency(i));
      ASSERT_TRUE(reading.has_value());
      const TComplex expected = Polar(std::pow(10.0, reading->LevelA / 20.0), reading->PhaseA);
      EXPECT_LT(Abs(range->GetPointData(0, i) - expected), 1e-3) << "point " << i;
    }
  }

  TEngineServices services{4, true};
  TFakeUi fake;
  TFaultyEmulator emulator{4};
  platform::ScopedUsbBackend scopedBackend{emulator};
  std::unique_ptr<TScanner> scanner = std::make_unique<TScanner>();
  TRange* range = nullptr;
  int connects = 0, disconnects = 0, sweepsDone = 0, pointsStored = 0;
};

class SweepTimeout : public LinkRecoveryRig {};

TEST_F(SweepTimeout, StalledReadsRestartTheItemOnceThenEndTheLinkWhichIsFoundAgain) {
  Connect();
  ASSERT_TRUE(scanner->Connected);
  ASSERT_EQ(connects, 1);
  const int syncs = Syncs();
  emulator.Stall = true;
  scanner->StartScanItem(0);
  const int64_t limit = scanner->GetReplyTimeoutMs();
  EXPECT_EQ(limit, TScanner::MinReplyTimeoutMs) << "a short list waits the floor";

  Advance(limit - 10);
  EXPECT_EQ(Syncs(), syncs) << "nothing before the time-out";
  Advance(10);
  EXPECT_EQ(Syncs(), syncs + 1) << "the scan item is restarted";
  EXPECT_TRUE(scanner->Connected);
  EXPECT_EQ(scanner->GetState(), TScanner::MEAS);
  EXPECT_EQ(disconnects, 0);
  EXPECT_TRUE(scanner->GetLinkProblem().empty());

  Advance(limit - 10);
  EXPECT_EQ(disconnects, 0);
  Advance(10);
  EXPECT_EQ(disconnects, 1) << "a second silence ends the link";
  EXPECT_EQ(Syncs(), syncs + 2) << "restarted once only (the second is the new connection's own)";
  // Discovery runs again without a device-change notice from the system and finds it.
  scannertest::FinishConnect(fake, *scanner);
  EXPECT_EQ(connects, 2);
  EXPECT_TRUE(scanner->Connected);
  EXPECT_EQ(scanner->GetLinkProblem(), TScanner::NoReplyText) << "kept until a reply arrives";

  emulator.Stall = false;
  scanner->StartScanItem(0);
  ASSERT_TRUE(PumpUntil([&] { return sweepsDone == 1; }));
  EXPECT_TRUE(scanner->GetLinkProblem().empty());
  ExpectTheTablesReflection();
}

TEST_F(SweepTimeout, LostEndRecordRestartsTheItemOnceAndASecondLossEndsTheLink) {
  Connect();
  ASSERT_TRUE(scanner->Connected);
  const int count = range->GetCount();
  for (int lost : {1, 2}) {
    SCOPED_TRACE(lost);
    const int syncs = Syncs();
    const int done = sweepsDone;
    const int gone = disconnects;
    const int stored = pointsStored;
    emulator.DropEnds = true;
    const int dropped = emulator.GetEndsDropped();
    scanner->StartScanItem(0);
    const int64_t limit = scanner->GetReplyTimeoutMs();
    // Every point comes, the end does not.
    ASSERT_TRUE(PumpUntil([&] { return pointsStored == stored + count && emulator.GetEndsDropped() > dropped; }));
    if (lost == 1) emulator.DropEnds = false;  // the next one comes
    Advance(limit - 10);
    EXPECT_EQ(Syncs(), syncs);
    Advance(10);
    EXPECT_EQ(Syncs(), syncs + 1) << "the scan item is restarted";
    if (lost == 1) {
      ASSERT_TRUE(PumpUntil([&] { return sweepsDone == done + 1; })) << "the restarted item ends";
      EXPECT_EQ(disconnects, gone);
      EXPECT_EQ(scanner->GetState(), TScanner::STOP);
      EXPECT_EQ(pointsStored, stored + 2 * count);
      ExpectTheTablesReflection();
    } else {
      ASSERT_TRUE(PumpUntil([&] { return pointsStored == stored + 2 * count; }));
      // The points of the second pass count as replies: the silence starts after the last.
      Advance(limit - 10);
      EXPECT_EQ(disconnects, gone);
      Advance(10);
      EXPECT_EQ(disconnects, gone + 1) << "a second loss ends the link";
      EXPECT_EQ(sweepsDone, done);
      EXPECT_EQ(scanner->GetLinkProblem(), TScanner::NoReplyText);
      EXPECT_TRUE(scanner->Connected) << "and discovery found it again";
      emulator.DropEnds = false;
    }
  }
}

// An instrument that loses the end record of every other pass keeps its link (each restarted
// pass comes whole) but costs the sweep watch's wait each time: it is named while the losses
// recur, and no longer once a run of whole passes has come.
TEST_F(SweepTimeout, EndRecordsLostNowAndThenAreNamed) {
  Connect();
  ASSERT_TRUE(scanner->Connected);
  const int count = range->GetCount();
  auto sweep = [&] {
    const int done = sweepsDone;
    scanner->StartScanItem(0);
    return PumpUntil([&] { return sweepsDone == done + 1; });
  };
  for (int lost : {1, 2}) {
    SCOPED_TRACE(lost);
    const int done = sweepsDone;
    const int stored = pointsStored;
    const int dropped = emulator.GetEndsDropped();
    emulator.DropEnds = true;
    scanner->StartScanItem(0);
    ASSERT_TRUE(PumpUntil([&] { return pointsStored == stored + count && emulator.GetEndsDropped() > dropped; }));
    emulator.DropEnds = false;
    Advance(scanner->GetReplyTimeoutMs());
    ASSERT_TRUE(PumpUntil([&] { return sweepsDone == done + 1; })) << "the restarted pass ends";
    EXPECT_EQ(scanner->GetLinkProblem(), TScanner::LostEndsText);
    // A whole pass between two losses: still named.
    ASSERT_TRUE(sweep());
    EXPECT_EQ(scanner->GetLinkProblem(), TScanner::LostEndsText);
  }
  EXPECT_EQ(disconnects, 0);
  // Two whole passes since the last loss: the restarted one and the one after it.
  for (int k = 3; k < TScanner::WholePassesToForgetLostEnds; ++k) ASSERT_TRUE(sweep());
  EXPECT_EQ(scanner->GetLinkProblem(), TScanner::LostEndsText) << "one whole pass short of the run";
  ASSERT_TRUE(sweep());
  EXPECT_TRUE(scanner->GetLinkProblem().empty());
  // A stall that a restart cures is no lost end record: nothing had come.
  emulator.Stall = true;
  const int done = sweepsDone;
  scanner->StartScanItem(0);
  Advance(scanner->GetReplyTimeoutMs());
  emulator.Stall = false;
  ASSERT_TRUE(PumpUntil([&] { return sweepsDone == done + 1; }));
  EXPECT_TRUE(scanner->GetLinkProblem().empty());
}

TEST_F(SweepTimeout, TriggerWaitsAreNotWatched) {
  Connect();
  ASSERT_TRUE(scanner->Connected);
  emulator.Stall = true;
  const int syncs = Syncs();
  scanner->ArmExternalTrigger();
  ASSERT_EQ(scanner->GetState(), TScanner::WAIT);
  for (int i = 0; i < 30; ++i) Advance(TScanner::MinReplyTimeoutMs);
  EXPECT_EQ(Syncs(), syncs);
  EXPECT_TRUE(scanner->Connected);
  EXPECT_EQ(disconnects, 0);
  // A stopped sweep is not watched either.
  scanner->StartScanItem(0);
  scanner->StopSweep();
  for (int i = 0; i < 10; ++i) Advance(TScanner::MinReplyTimeoutMs);
  EXPECT_EQ(Syncs(), syncs + 1) << "only the stop's own resynchronisation";
  EXPECT_TRUE(scanner->Connected);
}

// The slowest healthy sweep: 16,001 points at 10 Hz, the emulator's time running on the fake
// clock (its pauses move it), so the sweep takes its full 27 minutes of clock time.
TEST_F(SweepTimeout, TheSlowestHealthySweepNeverTrips) {
  Sweep(*range, 100, 5000, 16001);
  range->SetIFBW(10);
  Connect();
  ASSERT_TRUE(scanner->Connected);
  ASSERT_EQ(range->GetCount(), 16001);
  emulator.SetSleeper([this](int ms) { fake.clock.advanceMs(ms); });
  const int syncs = Syncs();
  const int64_t start = fake.clock.steadyMs();
  scanner->StartScanItem(0);
  EXPECT_GE(scanner->GetReplyTimeoutMs(), 3 * 1600 * 1000);
  ASSERT_TRUE(PumpUntil([&] { return sweepsDone == 1 || !scanner->Connected; }));
  EXPECT_EQ(sweepsDone, 1);
  EXPECT_GE(fake.clock.steadyMs() - start, 1500 * 1000) << "the emulated sweep took its time";
  EXPECT_EQ(Syncs(), syncs);
  EXPECT_EQ(disconnects, 0);
}

// An end record that comes before every point of the pass did: the points not received would
// keep the last sweep's values and be shown as this one's. The pass is measured again.
TEST_F(SweepTimeout, EarlyEndRecordRestartsThePassAndOnlyAWholePassEndsTheSweep) {
  Connect();
  ASSERT_TRUE(scanner->Connected);
  const int count = range->GetCount();
  for (int lost : {0, 5, count - 1}) {
    SCOPED_TRACE(lost);
    ASSERT_TRUE(PumpUntil([&] { return !scanner->GetLink()->GetReader()->IsDiscarding(); }));
    const int syncs = Syncs();
    const int done = sweepsDone;
    const int stored = pointsStored;
    // A value no sweep gives, left by the "previous sweep".
    range->StorePointData(lost, TComplex{5.0, 5.0}, TComplex{5.0, 5.0});
    emulator.DropPoint = lost;
    scanner->StartScanItem(0);
    ASSERT_TRUE(PumpUntil([&] { return sweepsDone == done + 1 || pointsStored >= stored + 2 * count; }));
    EXPECT_EQ(sweepsDone, done + 1);
    EXPECT_EQ(pointsStored, stored + 2 * count - 1) << "the short pass and a whole one";
    EXPECT_EQ(Syncs(), syncs + 1) << "restarted as after a lost end record";
    EXPECT_EQ(scanner->GetState(), TScanner::STOP);
    EXPECT_EQ(disconnects, 0);
    ExpectTheTablesReflection();
  }
  // Whole passes end at once, without a restart.
  const int syncs = Syncs();
  const int done = sweepsDone;
  scanner->StartScanItem(0);
  ASSERT_TRUE(PumpUntil([&] { return sweepsDone == done + 1; }));
  EXPECT_EQ(Syncs(), syncs);
}

// An instrument that loses the last point of every pass: each pass ends short and would be
// measured again for ever, every restart bringing replies that keep the sweep watch content.
// A few restarts in a row, then the link is given up as after a second silence and the problem
// is named until a pass comes through whole.
TEST_F(SweepTimeout, PassRestartsBoundedThenTheLostPointsAreNamed) {
  Connect();
  ASSERT_TRUE(scanner->Connected);
  const int count = range->GetCount();
  const int syncs = Syncs();
  const uint64_t losses = TSweepWaits::LinkLosses();
  emulator.SetLostPoint(count - 1);
  scanner->StartScanItem(0);
  // The old engine restarts without end; a few dozen restarts are enough to tell.
  ASSERT_TRUE(PumpUntil([&] { return disconnects == 1 || Syncs() > syncs + 40; }));
  ASSERT_EQ(disconnects, 1) << "the link is given up";
  EXPECT_EQ(sweepsDone, 0);
  EXPECT_EQ(TSweepWaits::LinkLosses(), losses + 1) << "the waits for a sweep are ended";
  EXPECT_EQ(scanner->GetLinkProblem(), TScanner::LostPointsText);
  // Discovery finds it again; the replies of the new connection do not clear the problem.
  ASSERT_TRUE(PumpUntil([&] { return connects == 2; }));
  EXPECT_TRUE(scanner->Connected);
  EXPECT_EQ(Syncs(), syncs + TScanner::MaxPassRestarts + 1) << "the restarts, and the new connection's own";
  scanner->StartScanItem(0);
  ASSERT_TRUE(PumpUntil([&] { return disconnects == 2 || Syncs() > syncs + 80; }));
  ASSERT_EQ(disconnects, 2) << "bounded again on the new connection";
  EXPECT_EQ(scanner->GetLinkProblem(), TScanner::LostPointsText);

  // Given up again before a whole pass: the link is renewed only after a pause, whatever
  // device notices come meanwhile.
  Advance(TScanner::FirstRenewPauseMs - TManualWaiter::StepMs);
  platform::UsbBackend::get().postDeviceChange();
  fake.ui.runPending();
  EXPECT_FALSE(scanner->Connected) << "not renewed before the pause is over";
  EXPECT_EQ(connects, 2);
  Advance(TManualWaiter::StepMs);
  ASSERT_TRUE(PumpUntil([&] { return connects == 3; }));
  emulator.SetLostPoint(-1);
  scanner->StartScanItem(0);
  ASSERT_TRUE(PumpUntil([&] { return sweepsDone == 1; }));
  EXPECT_TRUE(scanner->GetLinkProblem().empty()) << "a whole pass ends the problem";
  ExpectTheTablesReflection();
}

// Averaging on, factor 4, one value a pass, and passes that end short once (a point lost): the
// points the short pass reached must not be averaged in again when the pass is measured again.
TEST_F(SweepTimeout, RestartedPassAveragesOnceEachPoint) {
  range->SetAverageEnabled(true);
  range->SetAverageFactor(4);
  const int count = range->GetCount();
  // The value of each pass, and the point lost once in it (-1: none).
  const double values[4] = {0.25, 0.5, 1.0, 0.125};
  const int lost[4] = {-1, 5, count - 1, 0};
  std::atomic<int> pass{0};
  emulator.SetTestReflection([&](double) { return TComplex{values[pass.load()], 0.0}; });
  range->OnSweepDone = [&](TFObject*) {
    if (pass.load() < 3) ++pass;
    emulator.DropPoint = lost[pass.load()];
  };
  Connect();
  ASSERT_TRUE(scanner->Connected);
  scanner->RestartAveraging();
  const int syncs = Syncs();
  emulator.DropPoint = lost[0];
  scanner->StartScanItem(0);
  ASSERT_TRUE(PumpUntil([&] { return sweepsDone == 1 || !scanner->Connected; }));
  EXPECT_EQ(sweepsDone, 1);
  EXPECT_EQ(pass.load(), 3);
  EXPECT_EQ(Syncs(), syncs + 3) << "three passes measured again";
  const double mean = (values[0] + values[1] + values[2] + values[3]) / 4;
  for (int i = 0; i < count; ++i) {
    EXPECT_NEAR(range->GetPointData(0, i).Re, mean, 1e-9) << "point " << i;
    EXPECT_NEAR(range->GetPointRawLevel(0, i).Re, mean, 1e-9) << "point " << i;
  }
  emulator.SetTestReflection({});
}

// A sweep asked for at the instant the link comes up, while its connect sequence still runs
// (the engine takes replies only once the sequence has ended): it is measured once the
// sequence has ended, the link stays, and a stop that comes first cancels it.
TEST_F(SweepTimeout, ASweepAskedForAsTheLinkComesUpCompletes) {
  for (bool stopFirst : {false, true}) {
    SCOPED_TRACE(stopFirst ? "stopped before the sequence ended" : "asked for");
    if (scanner->Connected) scanner->Disconnect();
    const int done = sweepsDone, gone = disconnects, made = connects;
    const int syncs = Syncs();
    scanner->Connect();
    if (!scanner->Connected) {
      // The first time the emulator takes its firmware and comes back a second later.
      fake.clock.advanceMs(EmulatorBackend::kNoticeDelayMs);
      fake.ui.runPending();
    }
    ASSERT_TRUE(scanner->Connected);
    ASSERT_TRUE(scanner->IsConnecting());
    scanner->StartScanItem(0);
    if (stopFirst) scanner->StopSweep();
    scannertest::FinishConnect(fake, *scanner);
    ASSERT_EQ(connects, made + 1);
    if (!stopFirst) {
      // The sweep watch runs on the fake clock: time passes as the sweep goes on.
      ASSERT_TRUE(PumpUntil([&] {
        if (sweepsDone > done || disconnects > gone) return true;
        fake.clock.advanceMs(TManualWaiter::StepMs);
        return false;
      }));
      EXPECT_EQ(sweepsDone, done + 1);
      EXPECT_EQ(disconnects, gone) << "the link was given up: " << scanner->GetLinkProblem();
      EXPECT_TRUE(scanner->GetLinkProblem().empty()) << scanner->GetLinkProblem();
      ExpectTheTablesReflection();
    } else {
      PassTime(fake, 3 * TScanner::MinReplyTimeoutMs);
      EXPECT_EQ(sweepsDone, done);
      EXPECT_EQ(scanner->GetState(), TScanner::STOP);
      EXPECT_EQ(disconnects, gone);
      EXPECT_EQ(Syncs(), syncs + 1) << "the new connection's own: nothing was sent to stop";
    }
  }
}

class ReplyResync : public LinkRecoveryRig {};

// 1 to 31 stray bytes shift every later record; the sweep they hit cannot end. A restart (stop,
// start) must bring the next sweep back with the right points.
TEST_F(ReplyResync, StrayBytesOnceThenARestartGiveACompleteCorrectSweep) {
  Connect();
  ASSERT_TRUE(scanner->Connected);
  for (int stray = 1; stray < static_cast<int>(TCmdReply::Size); ++stray) {
    SCOPED_TRACE(stray);
    // The stray bytes come in a sweep's replies, not in a resynchronisation's.
    ASSERT_TRUE(PumpUntil([&] { return !scanner->GetLink()->GetReader()->IsDiscarding(); }));
    const int done = sweepsDone;
    const int before = emulator.RepliesGiven();
    emulator.StrayBytes = stray;
    scanner->StartScanItem(0);
    ASSERT_TRUE(PumpUntil([&] { return emulator.RepliesGiven() - before >= static_cast<int>(ListSize()); }));
    for (int i = 0; i < 20; ++i) fake.ui.runPending();
    EXPECT_EQ(sweepsDone, done) << "the shifted end record is not recognised";

    scanner->StopSweep();
    scanner->StartScanItem(0);
    ASSERT_TRUE(PumpUntil([&] { return sweepsDone == done + 1; }));
    ExpectTheTablesReflection();
    EXPECT_TRUE(scanner->Connected);
  }
}

}  // namespace
