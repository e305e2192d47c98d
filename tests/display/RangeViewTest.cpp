// The channel window: construction and teardown, the view setters, the redraw coalescing on a
// fake clock, the calibration status, the channel's events and the preset.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/DrawingPlane.h"
#include "display/RangeViewSupport.h"
#include "instrument/Scanner.h"
#include "platform/Clock.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/MeasurementMarkerTrace.h"
#include "ui/ImageCanvas.h"
#include "ui/Panel.h"
#include "ui/Timer.h"
#include "SourceTree.h"

namespace {

using rangeview::SetCalibration;
using rangeview::SetStimulus;

// Fixture shared by the window tests: gtest builds a new one for each test, so every test gets its
// own rangeview::Services. Placed and Unplaced differ only in the parent pointer handed to
// TRangeView's constructor, and the tests below use that difference to show which behaviour needs
// a parent.
class RangeView : public ::testing::Test {
 protected:
  // A window on the test's parent (placed: it repaints and takes the parent-only setters).
  std::unique_ptr<TRangeView> Placed() { return std::make_unique<TRangeView>(services.parent.get()); }
  // A window made with a null parent takes no repaints: its LastRepaintTime and InvalidationCount
  // stay at 0. It also ignores the setters that need a parent.
  std::unique_ptr<TRangeView> Unplaced() { return std::make_unique<TRangeView>(nullptr); }

  // Records the senders of a window's change event.
  static void Record(TRangeView& view, std::vector<TFObject*>& senders) {
    // The lambda captures the vector by reference, so the vector must outlive every change event
    // the window fires. Each call to Record replaces any handler set before, so only the last
    // vector recorded receives events.
    view.OnChange = [&senders](TFObject* sender) { senders.push_back(sender); };
  }

  // The scanner, the calibration and the parent widget used by every window come from here.
  // Several tests write its fields directly, such as calibration.CorrectionOff and
  // scanner.CurrentScanIndex.
  rangeview::Services services;
};

TEST_F(RangeView, IsBuiltWithOneReturnLossTraceAndTheDefaultsAndTakesItsChannelAlong) {
  TScanner& scanner = services.scanner.GetScanner();
  // The channel count is taken before the window exists. This lets the test check that a window
  // adds exactly one channel and removes it again when it is destroyed.
  const int before = scanner.GetCount();
  {
    // The inner block makes the window's destructor run at the closing brace, before the scanner
    // count is checked the second time.
    auto view = Placed();
    EXPECT_EQ(before + 1, scanner.GetCount());
    // The new channel is appended, so it sits at index before, just past the channels that already
    // existed.
    EXPECT_EQ(view->Range, scanner.GetItem(before));
    ASSERT_EQ(1, view->Measurements->GetCount());
    TMeasurement& trace = *view->Measurements->GetMeasurement(0);
    EXPECT_EQ(0, trace.MeasMode);
    // These defaults are the same values that Preset restores in the Preset test further down.
    EXPECT_EQ(16, trace.TraceFormat);
    EXPECT_EQ(view.get(), trace.View);
    EXPECT_EQ(view->Range, trace.Range);
    // Even a placed window starts hidden; the paint tests below call show() on it explicitly.
    EXPECT_FALSE(view->Visible());
    EXPECT_EQ(10, view->Divisions);
    EXPECT_EQ(2, view->MarkerAlign);
    EXPECT_TRUE(view->SlowSweep);
    EXPECT_TRUE(view->OneMeasurementMarkers);
    EXPECT_FALSE(view->ShowCaption);
    EXPECT_EQ(0, view->CalibrationStatus);
    // The default time-domain window starts at -10 ns, and gating stops at +10 ns.
    EXPECT_DOUBLE_EQ(-1e-8, view->TimeDomain.TransformStart);
    EXPECT_DOUBLE_EQ(1e-8, view->TimeDomain.GatingStop);
    EXPECT_DOUBLE_EQ(6.0, view->TimeDomain.Beta);
    EXPECT_EQ(1, view->TimeDomain.GatingShape);
    ASSERT_NE(nullptr, view->DrawingPlane);
    // The drawing plane is a child QObject named "DrawingPlane", so Qt's findChild returns the
    // same pointer that the window holds.
    EXPECT_EQ(view->DrawingPlane, view->findChild<TDrawingPlane*>("DrawingPlane"));
    // The redraw timer is idle after construction; only a redraw request that arrives too soon
    // starts it.
    EXPECT_FALSE(view->UpdateWatchDog->Enabled());
  }
  // The channel left the scanner with its window.
  EXPECT_EQ(before, scanner.GetCount());
  // A window without a parent asked for no repaint, not even for its first trace.
  auto loose = Unplaced();
  EXPECT_EQ(0u, loose->LastRepaintTime);
  EXPECT_EQ(0, loose->InvalidationCount);
}

TEST_F(RangeView, SetDivisionsMakesTheCountEvenAndLimitsIt) {
  struct Case {
    int given;
    int stored;
  };
  // Odd counts round down to even (7 gives 6, 21 gives 20). Counts are limited to 4..20, so 25
  // gives 20, and 3, 0 and -5 all give 4. The smallest int also gives 4.
  const Case cases[] = {{7, 6}, {3, 4}, {25, 20}, {-5, 4}, {0, 4}, {8, 8}, {21, 20}, {20, 20}, {4, 4}, {-2147483647 - 1, 4}};
  for (const Case& c : cases) {
    // Each case uses a new window, so every case starts from the default 10 and the event count is
    // judged against that value.
    auto view = Placed();
    std::vector<TFObject*> senders;
    Record(*view, senders);
    view->SetDivisions(c.given);
    EXPECT_EQ(c.stored, view->Divisions) << c.given;
    // An event only when the value moved off the default 10.
    EXPECT_EQ(c.stored == 10 ? 0u : 1u, senders.size()) << c.given;
    if (!senders.empty()) {
      EXPECT_EQ(static_cast<TFObject*>(view.get()), senders[0]);
    }
    view->SetDivisions(c.given);
    EXPECT_EQ(c.stored == 10 ? 0u : 1u, senders.size()) << "the same value again fires nothing";
  }
}

TEST_F(RangeView, HorizontalMarkerAlignmentNeedsCoupledMarkers) {
  auto view = Placed();
  std::vector<TFObject*> senders;
  Record(*view, senders);
  // While the markers are uncoupled, code 1 (horizontal) is refused. The value stays at the
  // default 2, and the text "hor" is refused the same way, with no event fired.
  view->SetMarkerAlign(1);
  EXPECT_EQ(2, view->MarkerAlign);
  view->SetMarkerAlignText("hor");
  EXPECT_EQ(2, view->MarkerAlign);
  EXPECT_TRUE(senders.empty());

  // Coupling the markers through the measurement list is what allows the horizontal code to be
  // set.
  view->Measurements->SetMarkerCouple(true);
  senders.clear();
  view->SetMarkerAlignText("hor");
  EXPECT_EQ(1, view->MarkerAlign);
  // The text getter returns upper case whatever case was given, so "hor" reads back as "HOR".
  EXPECT_EQ("HOR", view->GetMarkerAlignText());
  ASSERT_EQ(1u, senders.size());
  EXPECT_EQ(static_cast<TFObject*>(view.get()), senders[0]);

  struct Case {
    const char* text;
    int align;
  };
  // "Vertical", "horizontal" and "VERT" are accepted whatever their case. A two-letter text ("ve",
  // "ho"), an empty text or one with a leading extra character ("xVERT") leaves the code at 2.
  const Case cases[] = {{"Vertical", 0}, {"horizontal", 1}, {"none", 2}, {"ve", 2}, {"ho", 2}, {"", 2}, {"xVERT", 2}, {"VERT", 0}};
  for (const Case& c : cases) {
    // The code is reset to 2 before each case, so a refused text shows up as 2 and not as the code
    // left by the previous case.
    view->SetMarkerAlign(2);
    view->SetMarkerAlignText(c.text);
    EXPECT_EQ(c.align, view->MarkerAlign) << c.text;
  }
  view->SetMarkerAlign(0);
  // Codes outside 0..2 (-1, 3, 99) are ignored, and the 0 set just before remains.
  for (int code : {-1, 3, 99}) {
    view->SetMarkerAlign(code);
    EXPECT_EQ(0, view->MarkerAlign) << code;
  }
  // Uncoupling the markers takes a horizontal readout back to none.
  view->SetMarkerAlign(1);
  view->Measurements->SetMarkerCouple(false);
  EXPECT_EQ(2, view->MarkerAlign);
  // Writing the field directly bypasses the setter's checks. The text getter then maps the unknown
  // code 7 to "NONE".
  view->MarkerAlign = 7;
  EXPECT_EQ("NONE", view->GetMarkerAlignText());
}

TEST_F(RangeView, ParentOnlySettersWaitForAParentAndTheCaptionFiresNoChange) {
  auto loose = Unplaced();
  std::vector<TFObject*> senders;
  Record(*loose, senders);
  // Without a parent, both setters leave their defaults and fire nothing.
  loose->SetOneMeasurementMarkers(false);
  loose->SetShowCaption(true);
  EXPECT_TRUE(loose->OneMeasurementMarkers);
  EXPECT_FALSE(loose->ShowCaption);
  EXPECT_TRUE(senders.empty());

  auto view = Placed();
  Record(*view, senders);
  view->SetOneMeasurementMarkers(false);
  // The second SetShowCaption(true) changes nothing and fires nothing. The two events come from
  // OneMeasurementMarkers and from the first ShowCaption call.
  view->SetShowCaption(true);
  view->SetShowCaption(true);
  EXPECT_FALSE(view->OneMeasurementMarkers);
  EXPECT_TRUE(view->ShowCaption);
  EXPECT_EQ(2u, senders.size());
  // The caption is stored exactly as given, non-ASCII text included, but it fires no change event,
  // so the count stays at 2.
  view->SetMeasCaption("Кабель 1");
  EXPECT_EQ("Кабель 1", view->MeasCaption);
  EXPECT_EQ(2u, senders.size());
}

// A fake clock and fake timers. Windows are made at 500 ms (adding their first trace asks for a
// repaint then); the requests of a test start at 1000 ms.
class RangeViewRedraw : public RangeView {
 protected:
  // scope_ is built from clock_. Members are constructed in declaration order and destroyed in
  // reverse, so clock_ exists before scope_ and outlives it.
  RangeViewRedraw() : scope_(clock_) { clock_.setMs(500); }
  // At only moves the fake time. Timers fire only when a test calls ui::Timer::Fake::RunDue, which
  // returns how many timers fired.
  void At(int64_t ms) { clock_.setMs(ms); }
  platform::ManualClock clock_;
  platform::ScopedClock scope_;
  ui::Timer::Fake fake_;
};

TEST_F(RangeViewRedraw, ABurstGivesOneInvalidationAtOnceAndOneFromTheTimer) {
  auto view = Placed();
  // The window's first trace, added during construction at 500 ms, has already invalidated once.
  // The count is cleared so that only this test's requests are counted.
  ASSERT_EQ(1, view->InvalidationCount);
  view->InvalidationCount = 0;
  At(1000);
  // The first request comes at 1000 ms, 500 ms after the last repaint, so it invalidates at once
  // and stamps LastRepaintTime with 1000.
  view->RequestRedraw();
  EXPECT_EQ(1, view->InvalidationCount);
  EXPECT_EQ(1000u, view->LastRepaintTime);
  EXPECT_FALSE(view->UpdateWatchDog->Enabled());

  At(1010);
  // Only 10 ms after the last repaint, this request is deferred: the window starts the timer with
  // a 40 ms interval instead of invalidating.
  view->RequestRedraw();
  EXPECT_EQ(1, view->InvalidationCount);
  EXPECT_TRUE(view->UpdateWatchDog->Enabled());
  EXPECT_EQ(40, view->UpdateWatchDog->Interval());

  // A request while the timer runs does not move it.
  At(1030);
  // The running timer keeps its start at 1010, so it still falls due at 1050 (1010 + 40) and not
  // at 1070.
  view->RequestRedraw();
  At(1049);
  EXPECT_EQ(0, ui::Timer::Fake::RunDue());
  EXPECT_EQ(1, view->InvalidationCount);
  At(1050);
  // At 1050 the timer fires once: it invalidates, stamps 1050 and stops itself, so a burst costs
  // one immediate invalidation and one deferred one.
  EXPECT_EQ(1, ui::Timer::Fake::RunDue());
  EXPECT_EQ(2, view->InvalidationCount);
  EXPECT_EQ(1050u, view->LastRepaintTime);
  EXPECT_FALSE(view->UpdateWatchDog->Enabled());
  At(2000);
  // The stopped timer does not fire again, even after a long time.
  EXPECT_EQ(0, ui::Timer::Fake::RunDue());
  EXPECT_EQ(2, view->InvalidationCount);
}

TEST_F(RangeViewRedraw, AStreamOfRequestsInvalidatesAtMostOncePer40Ms) {
  auto view = Placed();
  view->InvalidationCount = 0;
  // Due timers run before each request, the way an event loop would interleave them, once per
  // simulated millisecond from 1000 to 3000.
  for (int64_t t = 1000; t <= 3000; ++t) {
    At(t);
    ui::Timer::Fake::RunDue();
    view->RequestRedraw();
  }
  // 2000 ms of requests every millisecond: one invalidation per 40 ms or so, never more.
  EXPECT_LE(view->InvalidationCount, 2000 / 40 + 1);
  // The lower bound is at least one invalidation per 50 ms, that is 40 over the 2000 ms.
  EXPECT_GE(view->InvalidationCount, 2000 / 50);
  At(3100);
  ui::Timer::Fake::RunDue();
  // By 3100 any deferred redraw has fired. The count taken then must not grow once no more
  // requests arrive.
  const int64_t settled = view->InvalidationCount;
  At(4000);
  ui::Timer::Fake::RunDue();
  EXPECT_EQ(settled, view->InvalidationCount) << "nothing more once the requests stop";
}

TEST_F(RangeViewRedraw, AWindowWithoutParentNeverInvalidates) {
  auto view = Unplaced();
  At(1000);
  view->RequestRedraw();
  At(1010);
  view->RequestRedraw();
  // Even a direct call to UpdateWatchDogTimer leaves the timer off for a window without a parent.
  view->UpdateWatchDogTimer();
  At(1100);
  ui::Timer::Fake::RunDue();
  EXPECT_EQ(0, view->InvalidationCount);
  EXPECT_FALSE(view->UpdateWatchDog->Enabled());
  EXPECT_EQ(0u, view->LastRepaintTime);
}

TEST_F(RangeViewRedraw, AChartWaitingForItsPaintDefersTheNextRequestToTheTimer) {
  auto view = Placed();
  // A real size, a shown parent and a shown window let the event loop paint the chart, so that
  // IsPaintPending can return to false. processEvents flushes the first paint.
  view->resize(451, 304);
  services.parent->show();
  view->show();
  QApplication::processEvents();
  ASSERT_FALSE(view->DrawingPlane->IsPaintPending());
  view->InvalidationCount = 0;
  At(1000);
  // The invalidation marks the chart as waiting for a paint until the event loop paints it.
  view->RequestRedraw();
  ASSERT_EQ(1, view->InvalidationCount);
  ASSERT_TRUE(view->DrawingPlane->IsPaintPending());

  // Long after the last invalidation, but the chart has not painted it yet.
  At(1500);
  // 500 ms is well past the 40 ms spacing, but the pending paint still sends this request to the
  // timer instead.
  view->RequestRedraw();
  EXPECT_EQ(1, view->InvalidationCount);
  EXPECT_TRUE(view->UpdateWatchDog->Enabled());

  // Once the event loop has painted it, the next request goes through at once.
  QApplication::processEvents();
  EXPECT_FALSE(view->DrawingPlane->IsPaintPending());
  // The timer is switched off by hand, because a request made while the timer runs does not
  // invalidate (see the burst test). This lets the 1600 ms request be judged on its own.
  view->UpdateWatchDog->SetEnabled(false);
  At(1600);
  view->RequestRedraw();
  EXPECT_EQ(2, view->InvalidationCount);
  services.parent->hide();
}

// ---- Calibration status ---------------------------------------------------------------------------

TEST_F(RangeView, CalibrationStatusFollowsTheChannelAgainstTheCalibration) {
  struct Case {
    const char* what;
    int points;
    double start;
    double stop;
    bool correctionOff;
    int status;
    const char* shortText;
    const char* longText;
  };
  // The calibration in every case is 201 points over 100–200 MHz. Matching points and band give 2.
  // Fewer points, or a band inside the calibrated one, give 3. Either edge outside 100–200 gives
  // 4. CorrectionOff forces 1 whatever the frequencies.
  const Case cases[] = {
      {"same frequencies", 201, 100.0, 200.0, false, 2, "Cor", "Correction"},
      {"101 points over the band", 101, 100.0, 200.0, false, 3, "C?", "Interpolation"},
      {"inside the band", 201, 110.0, 190.0, false, 3, "C?", "Interpolation"},
      {"shifted inside the band", 201, 100.5, 200.0, false, 3, "C?", "Interpolation"},
      {"from 90 MHz", 201, 90.0, 200.0, false, 4, "C!", "Extrapolation"},
      {"up to 210 MHz", 201, 100.0, 210.0, false, 4, "C!", "Extrapolation"},
      {"correction off", 201, 100.0, 200.0, true, 1, "Off", "Correction Off"},
  };
  for (const Case& c : cases) {
    auto view = Placed();
    // CorrectionOff is set before SetCalibration, which recomputes the status as the next test
    // shows.
    services.calibration.CorrectionOff = c.correctionOff;
    SetStimulus(*view->Range, c.points, c.start, c.stop);
    SetCalibration(*view, 201, 100.0, 200.0);
    EXPECT_EQ(c.status, view->CalibrationStatus) << c.what;
    EXPECT_EQ(c.shortText, view->GetCalibrationStatusShort()) << c.what;
    EXPECT_EQ(c.longText, view->GetCalibrationStatusText()) << c.what;
    // The channel carries the calibration at its own points unless correction is off.
    if (!c.correctionOff) {
      ASSERT_NE(nullptr, view->Range->GetCalTable()) << c.what;
      // The channel's table has one entry per channel point, so 101 in the second case, not the
      // calibration's 201.
      EXPECT_EQ(c.points, view->Range->GetCalTable()->GetCount()) << c.what;
    }
  }
  // CorrectionOff is set back to false so that the last window, which has no calibration, reads as
  // status 0: "--" and "No Calibration".
  services.calibration.CorrectionOff = false;
  auto view = Placed();
  EXPECT_EQ("--", view->GetCalibrationStatusShort());
  EXPECT_EQ("No Calibration", view->GetCalibrationStatusText());
}

TEST_F(RangeView, ACalibrationChangeRecomputesTheStatusAndIsPassedOn) {
  auto view = Placed();
  SetStimulus(*view->Range, 201, 100.0, 200.0);
  std::vector<TFObject*> senders;
  // The calibration event is separate from OnChange, so it is recorded by hand instead of with
  // Record.
  view->OnCalibrationChange = [&senders](TFObject* sender) { senders.push_back(sender); };
  SetCalibration(*view, 201, 100.0, 200.0);
  EXPECT_EQ(2, view->CalibrationStatus);
  ASSERT_EQ(1u, senders.size());
  EXPECT_EQ(static_cast<TFObject*>(view.get()), senders[0]);
  // Clearing the calibration goes through its change event as well.
  view->ClearCalibration();
  EXPECT_EQ(0, view->CalibrationStatus);
  // Clearing the calibration also removes the channel's calibration table.
  EXPECT_EQ(nullptr, view->Range->GetCalTable());
  EXPECT_EQ(2u, senders.size());
}

TEST_F(RangeView, StatusTextsAreRussianUnlessEnglishIsShown) {
  rangeview::FakeLanguage russian;
  // The language module is pointed at the local fake for this scope. russian is declared first, so
  // it outlives scope.
  TScopedServices scope;
  scope->LangModule = &russian;
  auto view = Placed();
  SetStimulus(*view->Range, 201, 100.0, 200.0);
  SetCalibration(*view, 201, 100.0, 200.0);
  EXPECT_EQ("Кор", view->GetCalibrationStatusShort());
  EXPECT_EQ("Коррекция", view->GetCalibrationStatusText());
  // Turning English on in the fake changes the next call's text without recomputing the status, so
  // the getter reads the language on every call.
  russian.English = true;
  EXPECT_EQ("Cor", view->GetCalibrationStatusShort());

  const char* shortRu[] = {"--", "Отк", "Кор", "К?", "К!"};
  const char* longRu[] = {"Калибровки нет", "Коррекция откл", "Коррекция", "Интерполяция", "Экстраполяция"};
  // The static lookups index by status code, in the order 0 none, 1 off, 2 correction, 3
  // interpolation, 4 extrapolation. A false flag selects the Russian texts.
  for (int code = 0; code < 5; ++code) {
    EXPECT_EQ(shortRu[code], TRangeView::CalibrationStatusShort(code, false));
    EXPECT_EQ(longRu[code], TRangeView::CalibrationStatusText(code, false));
  }
  // Codes outside 0..4 give an empty string in either language.
  for (int code : {-1, 5, 1000}) {
    EXPECT_EQ("", TRangeView::CalibrationStatusShort(code, true));
    EXPECT_EQ("", TRangeView::CalibrationStatusText(code, false));
  }
}

// ---- Channel events -------------------------------------------------------------------------------

TEST_F(RangeView, AChannelChangeClampsTheTimeRangeOrTurnsGatingOffWithoutAnEventOfItsOwn) {
  auto view = Placed();
  SetStimulus(*view->Range, 201, 100.0, 1100.0);
  // The channel's changes reach the window's handlers only while notify is on.
  view->Range->SetChangeNotify(true);
  TTimeDomainSettings& td = view->TimeDomain;
  td.TransformStart = -1e-6;
  td.TransformStop = 1e-6;
  td.GatingStart = -1e-6;
  td.GatingStop = 1e-6;
  td.EnableGating = true;
  // SlowSweep is cleared so the test can see the channel change set it back to true.
  view->SlowSweep = false;
  std::vector<TFObject*> senders;
  Record(*view, senders);

  view->Range->SetSpan(2000.0);  // 200 intervals over 2 GHz: +-100 ns
  // A ±1 µs window is cut to the ±100 ns limit for both the transform and the gating ranges.
  // Gating stays enabled.
  EXPECT_DOUBLE_EQ(-1e-7, td.TransformStart);
  EXPECT_DOUBLE_EQ(1e-7, td.TransformStop);
  EXPECT_DOUBLE_EQ(-1e-7, td.GatingStart);
  EXPECT_DOUBLE_EQ(1e-7, td.GatingStop);
  EXPECT_TRUE(td.EnableGating);
  EXPECT_TRUE(view->SlowSweep);
  ASSERT_FALSE(senders.empty());
  // Every event seen names the window as its sender.
  for (TFObject* s : senders) EXPECT_EQ(static_cast<TFObject*>(view.get()), s);
  // The traces follow the channel's points.
  EXPECT_EQ(view->Range->GetCount(), view->Measurements->GetMeasurement(0)->GetPointCount());

  // Times already inside the range stay as they are.
  td.TransformStart = -2e-8;
  // With 201 points over 1000 MHz the limit is 200 ns (1/5 MHz), so -20 ns lies inside and is left
  // unchanged.
  view->Range->SetSpan(1000.0);
  EXPECT_DOUBLE_EQ(-2e-8, td.TransformStart);

  // A range wholly beyond one limit is put back in order, not turned inside out.
  td.TransformStart = 3e-7;
  td.TransformStop = 4e-7;
  td.GatingStart = -5e-7;
  td.GatingStop = -4e-7;
  // At 900 MHz the limit is about 222 ns (200/900 MHz). The transform range 300–400 ns lies beyond
  // +tmax and the gating range lies beyond -tmax, and both must come back ordered.
  view->Range->SetSpan(900.0);
  const double tmax = TTimeDomainSettings::TimeMax(view->Range);
  EXPECT_LT(td.TransformStart, td.TransformStop);
  EXPECT_LE(td.TransformStop, tmax);
  EXPECT_LE(td.GatingStart, td.GatingStop);
  EXPECT_GE(td.GatingStart, -tmax);

  senders.clear();
  // Switching to a logarithmic sweep turns gating off. Only the sender of any event is checked
  // here.
  view->Range->SetSweepType(TRange::Log);
  EXPECT_FALSE(td.EnableGating);
  for (TFObject* s : senders) EXPECT_EQ(static_cast<TFObject*>(view.get()), s);
}

TEST_F(RangeView, ChannelEventsRebuildTheSweepAndPointTheScannerAtTheChannel) {
  // A scanner that counts as connected builds its lists (without a link nothing is sent).
  TScanner& scanner = services.scanner.GetScanner();
  auto first = Placed();
  auto second = Placed();
  scanner.Connected = true;
  first->Range->SetChangeNotify(true);
  second->Range->SetChangeNotify(true);
  // The scan list holds one entry per channel, in channel order. Changing the second channel fills
  // its commands and moves the current scan index to 1.
  SetStimulus(*second->Range, 101, 200.0, 300.0);
  ASSERT_EQ(2u, scanner.ScanList.size());
  EXPECT_EQ(second->Range, scanner.ScanList[1].Range);
  EXPECT_EQ(1, services.scanner.CurrentScanIndex);
  EXPECT_FALSE(scanner.ScanList[1].Commands.empty());

  // A channel taken out of sweeping leaves the index where it was.
  services.scanner.CurrentScanIndex = 0;
  second->Range->SetChangeNotify(false);
  // RangeChanged is called directly as the event would be. With notify off, the index stays at 0.
  second->RangeChanged(second->Range);
  EXPECT_EQ(0, services.scanner.CurrentScanIndex);
  second->Range->SetChangeNotify(true);
  // A change to the first channel points the scanner at index 0, where it already was.
  SetStimulus(*first->Range, 51, 200.0, 300.0);
  ASSERT_EQ(2u, scanner.ScanList.size());
  EXPECT_EQ(0, services.scanner.CurrentScanIndex);

  // A restart request rebuilds only the channel's own list and starts from it.
  scanner.ScanList[1].Commands.clear();
  const size_t firstList = scanner.ScanList[0].Commands.size();
  second->Range->OnResweep(second->Range);
  EXPECT_FALSE(scanner.ScanList[1].Commands.empty());
  // The first list keeps its size, which shows that the restart rebuilt only the second channel's
  // list.
  EXPECT_EQ(firstList, scanner.ScanList[0].Commands.size());
  EXPECT_EQ(1, services.scanner.CurrentScanIndex);
  // One that does not notify (hidden, or held by a calibration run) is not swept.
  scanner.ScanList[1].Commands.clear();
  services.scanner.CurrentScanIndex = 0;
  // The flag is written directly here, not through SetChangeNotify, so only the flag changes.
  second->Range->ChangeNotify = false;
  second->Range->OnResweep(second->Range);
  EXPECT_TRUE(scanner.ScanList[1].Commands.empty());
  EXPECT_EQ(0, services.scanner.CurrentScanIndex);
  second->Range->ChangeNotify = true;
  // A channel change resets the power-meter step.
  second->Range->PowerMeterPoint = 7;
  second->RangeChanged(second->Range);
  EXPECT_EQ(0, second->Range->PowerMeterPoint);
  scanner.Connected = false;
}

TEST_F(RangeView, PointAndEndOfSweepEventsReachEveryTrace) {
  auto view = Placed();
  view->Range->SetChangeNotify(true);
  SetStimulus(*view->Range, 51, 100.0, 600.0);
  // A second trace is added so the test can check that both traces receive the sweep's data.
  view->Measurements->AddMeasurement(0, 2);
  ASSERT_EQ(2, view->Measurements->GetCount());
  TRange& range = *view->Range;
  for (int i = 0; i < range.GetCount(); ++i) {
    // The test data has magnitude 0.5 and a phase that turns 0.1 rad per point, so point 10 has
    // non-zero components.
    range.SetPointData(0, i, TComplex{0.5 * std::cos(0.1 * i), -0.5 * std::sin(0.1 * i)});
  }
  std::vector<uint8_t> stream;
  // The data is saved, then zeroed, and the traces are recalculated, so the traces hold zeros
  // before the stream is replayed.
  range.SavePointData(stream);
  for (int i = 0; i < range.GetCount(); ++i) range.SetPointData(0, i, TComplex{});
  view->RecalculateTraces();

  // Every point stored fires the point event; the end of the sweep finishes each trace.
  ASSERT_TRUE(range.LoadPointData(stream));
  // EndSweep finishes each trace. The display data taken now is compared with a full recalculation
  // afterwards.
  range.EndSweep();
  std::vector<std::vector<TComplex>> swept;
  for (int t = 0; t < 2; ++t) {
    const TMeasurement& trace = *view->Measurements->GetMeasurement(t);
    swept.push_back(trace.GetDisplayData());
    ASSERT_EQ(51u, swept.back().size());
    // A non-zero value at point 10 shows that the replayed data reached this trace.
    EXPECT_NE(0.0, swept.back()[10].Re) << "trace " << t;
  }
  // The sweep path leaves each trace as a full recalculation does.
  view->RecalculateTraces();
  for (int t = 0; t < 2; ++t) {
    const std::vector<TComplex>& again = view->Measurements->GetMeasurement(t)->GetDisplayData();
    for (size_t i = 0; i < again.size(); ++i) {
      EXPECT_DOUBLE_EQ(again[i].Re, swept[static_cast<size_t>(t)][i].Re) << t << " " << i;
      EXPECT_DOUBLE_EQ(again[i].Im, swept[static_cast<size_t>(t)][i].Im) << t << " " << i;
    }
  }
}

TEST_F(RangeView, PresetLeavesOneReturnLossTraceNoCalibrationAndTheDefaultChannel) {
  auto view = Placed();
  // A channel built on its own, without a parent, gives the defaults that Preset must restore.
  TRange fresh(nullptr);
  view->Measurements->AddMeasurement(0, 3);
  SetStimulus(*view->Range, 51, 500.0, 600.0, TRange::Log);
  SetCalibration(*view, 51, 500.0, 600.0);
  view->SetDivisions(6);
  view->SetShowCaption(true);
  view->SetMeasCaption("x");
  // Coupling is required before MarkerAlign can be set to 1 (see the marker alignment test).
  view->Measurements->SetMarkerCouple(true);
  view->SetMarkerAlign(1);
  view->TimeDomain.Beta = 13.0;
  view->TimeDomain.EnableGating = true;
  view->TimeDomain.GatingShape = 3;

  view->Preset();
  EXPECT_EQ(10, view->Divisions);
  EXPECT_FALSE(view->ShowCaption);
  EXPECT_EQ("", view->MeasCaption);
  EXPECT_EQ(2, view->MarkerAlign);
  EXPECT_DOUBLE_EQ(6.0, view->TimeDomain.Beta);
  EXPECT_FALSE(view->TimeDomain.EnableGating);
  EXPECT_EQ(1, view->TimeDomain.GatingShape);
  ASSERT_EQ(1, view->Measurements->GetCount());
  EXPECT_EQ(16, view->Measurements->GetMeasurement(0)->TraceFormat);
  EXPECT_EQ(0, view->Measurements->GetMeasurement(0)->MeasMode);
  // Preset drops the user calibration's terms, and the status falls back to 0.
  EXPECT_EQ(nullptr, view->UserCalibration->Terms);
  EXPECT_EQ(0, view->CalibrationStatus);
  EXPECT_EQ(fresh.SweepMode, view->Range->SweepMode);
  EXPECT_EQ(fresh.NPoints, view->Range->NPoints);
  EXPECT_DOUBLE_EQ(fresh.MinFrequency, view->Range->MinFrequency);
  EXPECT_DOUBLE_EQ(fresh.MaxFrequency, view->Range->MaxFrequency);
}

// ---- The chart --------------------------------------------------------------------------------------

TEST_F(RangeView, TheMarkerTableAreaIsThePlotRightOfTheScaleLabels) {
  auto view = Placed();
  // An off-screen canvas of 451×304. Painting onto it fills in PlotRect and ScaleLabelWidth.
  ui::ImageCanvas canvas(451, 304);
  view->DrawingPlane->Paint(canvas);
  const ui::Rect& plot = view->DrawingPlane->PlotRect;
  const int labels = view->DrawingPlane->ScaleLabelWidth;
  EXPECT_GT(labels, 0);
  const TScreenRect area = view->GetMarkerTableArea();
  // The area starts ScaleLabelWidth pixels right of the plot's left edge. Its other three edges
  // are the plot's own.
  EXPECT_EQ((TScreenRect{plot.Left + labels, plot.Top, plot.Right, plot.Bottom}), area);
  // The traces' marker lists see the same room.
  TMeasurementMarkerTrace adapter(view->Measurements->GetMeasurement(0));
  EXPECT_EQ(area, adapter.GetMarkerTableArea());
  // The image is written to the build directory for inspection only; nothing compares it.
  canvas.Image().save(QString::fromUtf8(TERVAN_BINARY_DIR "/RangeView_DefaultChart.png"));
}

TEST_F(RangeView, MarkerFunctionsOnATransformAxisSetTheWindowsTransformRange) {
  auto view = Placed();
  view->Range->SetChangeNotify(true);
  SetStimulus(*view->Range, 201, 100.0, 1100.0);  // +-200 ns: +-30 m at velocity 1
  services.scanner.SetVelocityFactor(1.0);
  // Metres are chosen so the "in unit" values are distances.
  services.scanner.SetDistanceUnits(TScannerModule::UnitMetres);
  std::vector<TFObject*> senders;
  Record(*view, senders);
  TMeasurementMarkerTrace adapter(view->Measurements->GetMeasurement(0));
  adapter.SetTransformStartInUnit(-5.0);
  EXPECT_NEAR(-5.0, view->GetTransformStartInUnit(), 1e-9);
  // The time is the distance divided by half the speed of light, so -5 m gives about -33.4 ns.
  EXPECT_NEAR(-5.0 / (0.5 * 299792458.0), view->TimeDomain.TransformStart, 1e-18);
  adapter.SetTransformStopInUnit(12.0);
  EXPECT_NEAR(12.0, view->GetTransformStopInUnit(), 1e-9);
  // Moving the centre to 0 keeps the span of 17 m (12 - (-5)), so both ends move.
  adapter.SetTransformCenterInUnit(0.0);
  EXPECT_NEAR(0.0, view->GetTransformCenterInUnit(), 1e-9);
  EXPECT_NEAR(17.0, view->GetTransformSpanInUnit(), 1e-9);
  EXPECT_FALSE(senders.empty());
}

TEST_F(RangeView, TheChartsMouseDownAndDoubleClickAreTheWindows) {
  auto view = Placed();
  int downs = 0;
  int doubles = 0;
  view->OnMouseDown = [&](ui::Control& sender, ui::MouseButton button, ui::ShiftState, int x, int y) {
    ++downs;
    EXPECT_EQ(view.get(), &sender);
    EXPECT_EQ(ui::MouseButton::Right, button);
    EXPECT_EQ(12, x);
    EXPECT_EQ(34, y);
  };
  view->OnDblClick = [&](ui::Control& sender) {
    ++doubles;
    EXPECT_EQ(view.get(), &sender);
  };
  // The window installs the plane's handler. Calling it directly stands in for a right click at
  // (12, 34) on the chart.
  ASSERT_TRUE(view->DrawingPlane->OnMouseDown);
  view->DrawingPlane->OnMouseDown(*view->DrawingPlane, ui::MouseButton::Right, 0, 12, 34);
  view->DrawingPlane->OnDblClick(*view->DrawingPlane);
  EXPECT_EQ(1, downs);
  EXPECT_EQ(1, doubles);
  // Without the window's own handlers nothing happens.
  view->OnMouseDown = nullptr;
  view->OnDblClick = nullptr;
  view->TranslateMouseDown(ui::MouseButton::Left, 0, 1, 1);
  // With no window handlers set, these calls only have to return without doing anything.
  view->TranslateDblClick();
}

TEST_F(RangeView, TheFrameKeepsItsChartFillingIt) {
  auto view = Placed();
  services.parent->show();
  view->show();
  // After SetBounds, the plane fills the whole 320×210 frame, and the base panel takes the full
  // width.
  view->SetBounds(5, 6, 320, 210);
  EXPECT_EQ(320, view->DrawingPlane->Width());
  EXPECT_EQ(210, view->DrawingPlane->Height());
  EXPECT_EQ(320, view->BasePanel->Width());
  services.parent->hide();
}

}  // namespace
