// The chart as a control in the running program (in-process, demonstration mode): the hint of
// the start value opens the real keypad, the caption the real keyboard, the format box the real
// Measurement list; a keypad whose trace is deleted while it is open changes nothing on Ok.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/RegisterDialogs.h"
#include "dialogs/picklists/PickListFrm.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "model/Range.h"
#include "model/RunMode.h"
#include "platform/Paths.h"
#include "shell/MainFrm.h"
#include "shell/ProgramStart.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/Edit.h"
#include "ui/TestDriver.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"
#include "widgets/VirtualKeyboardFrm.h"

namespace {

// Walks all top-level widgets and keeps the last one of type T that is visible and not pending
// release, in the list's order, or nullptr if none matches. A form that is already closing is
// therefore never returned.
template <class T>
T* Shown() {
  T* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* form = qobject_cast<T*>(w);
    if (form != nullptr && form->isVisible() && !form->ReleasePending()) found = form;
  }
  return found;
}

// Integer midpoint, for example Left 10 and Right 21 give X 15.
TScreenPoint Mid(const TScreenRect& r) { return TScreenPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

// Runs the whole program in-process through TProgramStart::Run, once per test, with the body
// called on channel window 0 and its chart.
class ChartInteraction : public ::testing::Test {
 protected:
  // Clears the start hook and the run mode, and removes the State folder under the data root so
  // each test starts without stored state. The error_code overload keeps a missing folder from
  // throwing.
  void TearDown() override {
    TProgramStart::OnRunning = nullptr;
    ResetRunMode();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(platform::Paths::dataRoot()) / "State", ec);
  }

  // Runs the program and body once its first channel window stands.
  void RunProgram(const std::function<void(TRangeView&, TDrawingPlane&)>& body) {
    RegisterDialogs();
    bool ran = false;
    QObject context;
    const auto started = std::chrono::steady_clock::now();
    // The poll timer is owned by the local context, so it is destroyed when RunProgram returns.
    TProgramStart::OnRunning = [&] {
      auto* poll = new QTimer(&context);
      QObject::connect(poll, &QTimer::timeout, [&, poll] {
        const bool timedOut = std::chrono::steady_clock::now() - started > std::chrono::seconds(30);
        // Keeps polling every 20 ms until MainFrm and its view 0 exist. After 30 s it stops, skips
        // body and leaves ran false.
        if (!timedOut && (MainFrm == nullptr || MainFrm->GetView(0) == nullptr)) return;
        poll->stop();
        if (!timedOut) {
          ran = true;
          TRangeView& view = *MainFrm->GetView(0);
          body(view, *view.DrawingPlane);
        }
        // Quitting the event loop makes Run return in both the normal and the timed-out case.
        QCoreApplication::quit();
      });
      poll->start(20);
    };
    const char* argv[] = {"tervan", "DemoMode", "English", nullptr};
    // argv carries the program name and two switches plus a terminating null, so the count is 3.
    // Run is expected to exit with 0.
    EXPECT_EQ(TProgramStart::Run(3, const_cast<char**>(argv)), 0);
    EXPECT_TRUE(ran) << "the program did not make its channel windows within 30 s";
  }

  // The move comes first so the chart has the pointer over the point before the click. The events
  // are processed afterwards so whatever the click opens is shown before the caller looks for it.
  void Click(TDrawingPlane& chart, TScreenPoint p) {
    driver.Move(chart, p.X, p.Y);
    driver.Click(chart, p.X, p.Y);
    driver.ProcessEvents();
  }

  // Driver errors become gtest failures that do not stop the test.
  ui::TestDriver driver{[](const std::string& m) { ADD_FAILURE() << m; }};
};

// Hovering label area 3 sets HintKind 4. After a repaint, area 15 holds the hint's box, and
// clicking it opens the "Start Frequency" keypad. Typing 1.5 and choosing GHz must give
// MinFrequency 1500.0.
TEST_F(ChartInteraction, StartHintKeypadSetsTheStartInGigahertz) {
  RunProgram([&](TRangeView& view, TDrawingPlane& chart) {
    chart.PaintNow();
    const TScreenPoint start = Mid(chart.LabelHotAreas[3].Rect);
    driver.Move(chart, start.X, start.Y);
    EXPECT_EQ(chart.HintKind, 4);
    chart.PaintNow();
    const TScreenRect box = chart.LabelHotAreas[15].Rect;
    ASSERT_FALSE(box.IsEmpty());
    Click(chart, Mid(box));
    TDigitalKeyboardFrm* keypad = Shown<TDigitalKeyboardFrm>();
    ASSERT_NE(keypad, nullptr);
    EXPECT_EQ(keypad->Title, "Start Frequency");
    // Typed on the keypad's own keys, as a user does: 1, point, 5, then the unit and Ok.
    for (const char* key : {"bt1", "btPoint", "bt5"}) driver.Click(driver.Get<TLbButton>(key, keypad));
    EXPECT_EQ(keypad->CommonEdit->Text(), "1.5");
    bool gigahertz = false;
    // The keys btM0 to btM4 are searched by caption, so the test does not depend on which slot
    // holds GHz.
    for (int i = 0; i < 5; ++i) {
      auto* unit = driver.Find<TLbButton>("btM" + std::to_string(i), keypad);
      if (unit != nullptr && unit->Caption() == "GHz") {
        driver.Click(*unit);
        gigahertz = true;
      }
    }
    EXPECT_TRUE(gigahertz) << "the keypad offers no GHz key";
    driver.Click(*keypad->btApply);
    driver.ProcessEvents();
    EXPECT_DOUBLE_EQ(view.Range->MinFrequency, 1500.0);
  });
}

TEST_F(ChartInteraction, CaptionKeyboardAndFormatList) {
  RunProgram([&](TRangeView& view, TDrawingPlane& chart) {
    view.SetShowCaption(true);
    chart.PaintNow();
    // The keyboard's answer is armed before the click because it runs modally inside that click.
    driver.OnNextModal([&](ui::Form& form) {
      auto* keyboard = qobject_cast<TVirtualKeyboardFrm*>(&form);
      ASSERT_NE(keyboard, nullptr);
      keyboard->CommonEdit->SetText("Bench 7");
      driver.Press(*keyboard->btApply);
    });
    Click(chart, Mid(chart.LabelHotAreas[1].Rect));
    EXPECT_EQ(view.GetMeasCaption(), "Bench 7");
    chart.PaintNow();
    EXPECT_EQ(chart.CaptionText, "Bench 7");

    TMeasurement& trace = *view.Measurements->GetActive();
    Click(chart, Mid(trace.TitleHotAreas[2].Rect));
    // The QPointer turns null if the list is deleted, so later uses never reach a freed form.
    QPointer<TPickListFrm> list = Shown<TPickListFrm>();
    ASSERT_FALSE(list.isNull());
    EXPECT_EQ(list->Name(), "MeasureListFrm");
    int swr = -1;
    for (int r = 0; r < list->sgList->RowCount(); ++r)
      if (list->sgList->Cell(0, r) == "SWR") swr = r;
    ASSERT_GE(swr, 0);
    // The grid is scrolled so that the SWR row is in view and CellRect gives a place that can be
    // clicked.
    list->sgList->SetTopRow(swr);
    const ui::Rect row = list->sgList->CellRect(0, swr);
    driver.Click(*list->sgList, row.Left + 3, (row.Top + row.Bottom) / 2);
    driver.Press(*list->btApply);
    driver.ProcessEvents();
    EXPECT_EQ(trace.GetFormatCaption(), "SWR");
  });
}

// Trace 2's title area 3 opens its "Scale" keypad, and trace 2 is deleted while the keypad is
// open. Ok afterwards must neither change the trace count nor change trace 1's scale.
TEST_F(ChartInteraction, DeletedTraceUnderAnOpenKeypadIsLeftAlone) {
  RunProgram([&](TRangeView& view, TDrawingPlane& chart) {
    TMeasureList& list = *view.Measurements;
    while (list.GetCount() > 1) list.DeleteActiveMeasurement();
    list.AddMeasurement(0, 0);
    ASSERT_EQ(list.GetCount(), 2);
    chart.PaintNow();
    TMeasurement& second = *list.GetMeasurement(1);
    Click(chart, Mid(second.TitleHotAreas[3].Rect));
    QPointer<TDigitalKeyboardFrm> keypad = Shown<TDigitalKeyboardFrm>();
    ASSERT_FALSE(keypad.isNull());
    EXPECT_EQ(keypad->Title, "Scale");
    const double first = list.GetMeasurement(0)->GetScaleDiv();
    list.SetActive(1);
    list.DeleteActiveMeasurement();
    // The count after the deletion, which Ok must leave unchanged.
    const int count = list.GetCount();
    keypad->CommonEdit->SetText("3");
    driver.Press(*keypad->btApply);
    driver.ProcessEvents();
    EXPECT_EQ(list.GetCount(), count);
    EXPECT_DOUBLE_EQ(list.GetMeasurement(0)->GetScaleDiv(), first);
  });
}

// The keypad of trace 2's scale stays open while automation deletes trace 2 and makes a new
// trace in its place, at the same index and perhaps at the same address, in another format:
// Ok writes into neither trace. The same for a marker's keypad whose marker was deleted.
TEST_F(ChartInteraction, KeypadTargetGoneWhenAutomationReplacesTheTrace) {
  RunProgram([&](TRangeView& view, TDrawingPlane& chart) {
    TMeasureList& list = *view.Measurements;
    while (list.GetCount() > 1) list.DeleteActiveMeasurement();
    list.AddMeasurement(0, 0);
    ASSERT_EQ(list.GetCount(), 2);
    chart.PaintNow();
    Click(chart, Mid(list.GetMeasurement(1)->TitleHotAreas[3].Rect));
    QPointer<TDigitalKeyboardFrm> keypad = Shown<TDigitalKeyboardFrm>();
    ASSERT_FALSE(keypad.isNull());
    list.SetActive(1);
    list.DeleteActiveMeasurement();
    list.AddMeasurement(0, 7);  // Lin Magnitude: a scale without the dB the keypad offered
    ASSERT_EQ(list.GetCount(), 2);
    // Both scales are taken before Ok, so any write by the keypad into either trace shows up as a
    // difference.
    const double first = list.GetMeasurement(0)->GetScaleDiv();
    const double fresh = list.GetMeasurement(1)->GetScaleDiv();
    keypad->CommonEdit->SetText("0.5");
    driver.Press(*keypad->btApply);
    driver.ProcessEvents();
    EXPECT_DOUBLE_EQ(list.GetMeasurement(0)->GetScaleDiv(), first);
    EXPECT_DOUBLE_EQ(list.GetMeasurement(1)->GetScaleDiv(), fresh);

    // A marker's keypad: its marker is deleted and another takes its number.
    TMeasurement& trace = *list.GetMeasurement(1);
    list.SetActive(1);
    trace.Markers->AddMarker();
    trace.Markers->AddMarker();
    chart.PaintNow();
    // Marker 1's readout opens its "Frequency" keypad. Marker 1 is then deleted and the next
    // AddMarker takes number 1. Ok with 1234 must leave that new marker's argument unchanged.
    const TScreenRect readout = trace.Markers->FindMarker(1)->ReadoutRect;
    ASSERT_FALSE(readout.IsEmpty());
    Click(chart, Mid(readout));
    keypad = Shown<TDigitalKeyboardFrm>();
    ASSERT_FALSE(keypad.isNull());
    EXPECT_EQ(keypad->Title, "Frequency");
    trace.Markers->SetActiveMarker(1);
    trace.Markers->DeleteActiveMarker();
    trace.Markers->AddMarker();
    const double argument = trace.Markers->FindMarker(1)->Argument;
    keypad->CommonEdit->SetText("1234");
    driver.Press(*keypad->btApply);
    driver.ProcessEvents();
    EXPECT_DOUBLE_EQ(trace.Markers->FindMarker(1)->Argument, argument);
  });
}

}  // namespace
