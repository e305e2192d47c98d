// The display-wide nodes over SCPI and in-process, in the running program (demonstration mode),
// and the picture they give on a real display.
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "automation/AutomationCore.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/Panel.h"
#include "SourceTree.h"

using namespace automation;
using namespace scpisteps;

namespace {

// Collects every measurement of every view, hidden views included, in view order and then list
// order.
std::vector<TMeasurement*> AllTraces() {
  std::vector<TMeasurement*> out;
  for (int i = 0; i < TMainFrm::kViewCount; ++i) {
    TMeasureList* list = MainFrm->GetView(i)->GetTraces();
    for (int k = 0; k < list->GetCount(); ++k) out.push_back(list->GetMeasurement(k));
  }
  return out;
}

// Builds a 1×N Array2D holding the values in order; an empty vector gives Cols 0, which BACK
// rejects with 220.
Variant ValuesRow(std::vector<double> values) {
  Array2D a;
  a.Rows = 1;
  a.Cols = static_cast<int>(values.size());
  for (double v : values) a.Items.emplace_back(v);
  return a;
}

// The N×1 counterpart; BACK accepts either shape as long as it holds three items.
Variant Column(std::vector<double> values) {
  Array2D a;
  a.Rows = static_cast<int>(values.size());
  a.Cols = 1;
  for (double v : values) a.Items.emplace_back(v);
  return a;
}

class ScpiDisplayNodes : public ProgramRig {};

TEST_F(ScpiDisplayNodes, LayoutSignsAndColoursBehaveAsTheirTables) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    // A hidden window with more than one trace: FSIG reaches it too.
    Step(c, "DISP:SPL 6", "", kNone);
    // View 3 then holds three traces, as the FSIG check counts; SPL 4 later hides this window.
    MainFrm->GetView(3)->GetTraces()->AddMeasurement(0, 16);
    MainFrm->GetView(3)->GetTraces()->AddMeasurement(0, 16);
    struct Case {
      std::string line, reply, error;
    };
    const std::string e201 = "201,\"Channel index out of range\"";
    const std::string e220 = "220,\"Parameter error\"";
    const std::string e114 = "114,\"Header suffix out of range\"";
    // SPL clamps to 1..6 (0, -3 and INT32_MIN read 1; 9 and INT32_MAX read 6). Colour parts are
    // truncated and wrapped modulo 256: 300.9,-1,12.7 becomes 44,255,12. Values out of double
    // range or beyond give 222, and a wrong count gives 220. Under INV the colours read inverted.
    const Case rows[] = {
        {"DISP:SPL 4;SPL?", "4", kNone},
        {"DISP:WIND3:TITL:STAT?", "0", kNone},
        {"DISP:WIND4:TITL:STAT?", "", e201},
        {"DISP:SPL 0;SPL?", "1", kNone},
        {"DISP:SPL -3;SPL?", "1", kNone},
        {"DISP:SPL 9;SPL?", "6", kNone},
        {"DISP:SPL -2147483648;SPL?", "1", kNone},
        {"DISP:SPL 2147483647;SPL?", "6", kNone},
        {"DISP:SPLIT 2;:DISP:WIND3:ACT", "", e201},
        {"DISP:WIND0:ACT", "", e201},
        {"DISP:WIND2:ACT", "", kNone},
        // Both signs on everywhere; the query reads the limit sign of the active trace.
        {"DISP:FSIG 1;FSIG?", "1", kNone},
        {"DISP:FSIG OFF;FSIG?", "0", kNone},
        {"DISP:COL:RES;TRAC1:DATA?;MEM?;:DISP:COL:BACK?;GRAT?", "127,255,127;85,170,85;15,15,15;63,63,63", kNone},
        {"DISP:IMAG INV;IMAG?;COL:TRAC1:DATA?", "INV;128,0,128", kNone},
        {"DISP:COL:TRAC1:DATA 255,0,0;DATA?", "0,255,255", kNone},
        {"DISP:IMAG something;IMAG?", "INV", "-224,\"Illegal parameter value;'something' is none of NORM, INV\""},
        {"DISP:IMAG norm;IMAG?;COL:TRAC1:DATA?", "NORM;255,0,0", kNone},
        {"DISP:COL:TRAC1:DATA 300.9,-1,12.7;DATA?", "44,255,12", kNone},
        {"DISP:COL:TRAC2:MEM 256,-1,0;MEM?", "0,255,0", kNone},
        {"DISP:COL:GRAT 1,2,3;GRAT?", "1,2,3", kNone},
        {"DISP:COL:BACK 10,20,30;BACK?", "10,20,30", kNone},
        {"DISP:COL:BACK 1,2,3,4;BACK?", "10,20,30", e220},
        {"DISP:COL:BACK 1,2;BACK?", "10,20,30", e220},
        {"DISP:COL:BACK;BACK?", "10,20,30", e220},
        {"DISP:COL:BACK 1e10,0,0;BACK?", "10,20,30", "222,\"Data out of range\""},
        {"DISP:ENAB 0;ENAB?", "1", kNone},
        {"DISP:COL:TRAC8:DATA 1,2,3;DATA?", "1,2,3", kNone},
        {"DISP:COL:TRAC9:DATA?", "", e114},
        {"DISP:COL:TRAC0:MEM 1,2,3", "", e114},
        {"DISP:UPD:IMM", "", kNone},
    };
    for (const Case& r : rows) {
      Step(c, r.line, r.reply, r.error);
      // Extra checks run after the rows they concern, which are found by their text.
      if (r.line == "DISP:SPL 4;SPL?") {
        // Split 4 maps to layout 3 with three channels, so WIND3 still exists and WIND4 gives 201.
        EXPECT_EQ(MainFrm->ChannelLayout, 3);
        EXPECT_EQ(MainFrm->ChannelCount, 3) << "one across the top, two below";
      }
      // A prefix test: the row fails on WIND3 with 201, but the split to two channels has already
      // taken effect.
      if (r.line.rfind("DISP:SPLIT 2", 0) == 0) {
        EXPECT_EQ(MainFrm->ChannelCount, 2);
      }
      if (r.line == "DISP:FSIG 1;FSIG?") {
        const std::vector<TMeasurement*> traces = AllTraces();
        EXPECT_GE(traces.size(), 6u) << "the hidden fourth window holds three";
        for (TMeasurement* t : traces) {
          EXPECT_TRUE(t->ShowFailSign);
          EXPECT_TRUE(t->ShowRippleFailSign);
        }
      }
      if (r.line == "DISP:FSIG OFF;FSIG?") {
        for (TMeasurement* t : AllTraces()) EXPECT_FALSE(t->ShowFailSign || t->ShowRippleFailSign);
        // Only the limit sign of the active channel's active trace answers.
        TMeasurement* active = MainFrm->GetActiveView()->GetTraces()->GetActive();
        // The ripple sign alone leaves the query at 0; only ShowFailSign of the active trace is
        // read.
        active->ShowRippleFailSign = true;
        EXPECT_EQ(c.Query("DISP:FSIG?"), "0");
        active->ShowFailSign = true;
        EXPECT_EQ(c.Query("DISP:FSIG?"), "1");
      }
      if (r.line == "DISP:COL:TRAC1:DATA 255,0,0;DATA?") {
        // INV changes only what is read back; the stored colour is what the client wrote.
        EXPECT_EQ(ViewProperties->MainColor[0], MakeRgbColor(255, 0, 0)) << "stored as given, not inverted";
      }
    }
    // Every rejected BACK row left the colour written by the row before them.
    EXPECT_EQ(ViewProperties->UndegroundColor, MakeRgbColor(10, 20, 30));
  });
}

TEST_F(ScpiDisplayNodes, InProcessArraysAndUncheckedNumbers) {
  RunProgram([&](TScpiServer&) {
    Node scpi = Walk(createApplication(), {{"SCPI", 0}});
    Node color = Walk(scpi, {{"DISPlay", 0}, {"COLor", 0}});
    ASSERT_NE(color, nullptr);
    // Counts OnChange events: BACK writes UndegroundColor without firing one, while GRATicule
    // fires once, as shown below.
    ChangeCount changes(ViewProperties->OnChange);
    // One row or one column of three, as a client's array comes.
    EXPECT_TRUE(invoke(color, "BACK", CallKind::Put, {ValuesRow({1, 2, 3})}).Outcome.Ok());
    EXPECT_EQ(ViewProperties->UndegroundColor, MakeRgbColor(1, 2, 3));
    EXPECT_TRUE(invoke(color, "BACK", CallKind::Put, {Column({4, 5, 6})}).Outcome.Ok());
    EXPECT_EQ(ViewProperties->UndegroundColor, MakeRgbColor(4, 5, 6));
    EXPECT_EQ(changes.count, 0) << "the background is written without an event";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Bad {
      Variant value;
      int number;
    };
    // Shape faults give 220 (four items, none, two, a string); component faults give 222,
    // including NaN, -inf and 1e300, whereas a finite -1 wraps to 255.
    const Bad bad[] = {
        {ValuesRow({1, 2, 3, 4}), 220},
        {ValuesRow({}), 220},
        {Variant(std::vector<double>{7, 8}), 220},
        {Variant(std::vector<double>{1e10, 0, 0}), 222},
        {Variant(std::vector<double>{0, nan, 0}), 222},
        {Variant(std::vector<double>{0, 0, -inf}), 222},
        {Variant(std::vector<double>{1e300, 0, 0}), 222},
        {Variant(std::string("red")), 220},
    };
    for (const Bad& b : bad) {
      CallResult r = invoke(color, "BACK", CallKind::Put, {b.value});
      EXPECT_EQ(r.Outcome.ScpiNumber, b.number);
      // The result code must agree with the SCPI number for every bad value.
      EXPECT_EQ(r.Outcome.Code, ResultCodeOf(b.number));
      EXPECT_EQ(ViewProperties->UndegroundColor, MakeRgbColor(4, 5, 6)) << "nothing changed";
      // GRATicule rejects the same values with the same numbers.
      CallResult g = invoke(color, "GRATicule", CallKind::Put, {b.value});
      EXPECT_EQ(g.Outcome.ScpiNumber, b.number);
    }
    CallResult read = invoke(color, "BACK", CallKind::Get);
    ASSERT_TRUE(read.Outcome.Ok());
    EXPECT_EQ(read.Value.asDoubles(), (std::vector<double>{4, 5, 6}));

    // The grid colour goes through its setter: one change event.
    changes.count = 0;
    EXPECT_TRUE(invoke(color, "GRATicule", CallKind::Put, {ValuesRow({9, 9, 9})}).Outcome.Ok());
    EXPECT_EQ(changes.count, 1);

    // Colour pairs 1..8 only, checked when the node is made.
    CallResult nine = child(color, "TRACe", {Variant(int32_t{9})});
    EXPECT_EQ(nine.Outcome.ScpiNumber, 114);
    EXPECT_TRUE(nine.Value.isEmpty());
    EXPECT_EQ(child(color, "TRACe", {Variant(int32_t{0})}).Outcome.ScpiNumber, 114);
    Node eight = Walk(color, {{"TRACe", 8}});
    ASSERT_NE(eight, nullptr);
    EXPECT_TRUE(invoke(eight, "MEMory", CallKind::Put, {ValuesRow({300.9, -1, 12.7})}).Outcome.Ok());
    // Suffix 8 writes AuxColor[7], one below the suffix, and wraps the parts exactly as over SCPI.
    EXPECT_EQ(ViewProperties->AuxColor[7], MakeRgbColor(44, 255, 12));
  });
}

// The program on a real display: three windows at their layout's rectangles, each showing its
// first trace in the red that a client wrote. CTest runs it under xvfb-run (TERVAN_DEMO_RUN
// names the platform); elsewhere it is skipped.
class ScpiDisplayPicture : public ProgramRig {
 protected:
  // The platform variable must be set before any QCoreApplication exists, which is why the assert
  // and qputenv come before ProgramRig::SetUp.
  void SetUp() override {
    const char* platformName = std::getenv("TERVAN_DEMO_RUN");
    if (platformName == nullptr) GTEST_SKIP() << "runs under xvfb-run through its own CTest entry";
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "run it alone: the application must start on " << platformName;
    qputenv("QT_QPA_PLATFORM", platformName);
    ProgramRig::SetUp();
  }
};

TEST_F(ScpiDisplayPicture, ThreeWindowsAtTheirRectanglesShowTheirTraceInRed) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "DISP:SPL 4;:DISP:COL:TRAC1:DATA 255,0,0", "", kNone);
    // One full sweep after the change, then the next: the charts have painted the first.
    Step(c, "TRIG:SEQ:SOUR BUS;:INIT:CONT ON", "", kNone);
    ASSERT_TRUE(ui::EventLoop::WaitUntil(
        [] { return ScannerModule->GetScanner().GetState() == TScanner::WAIT; }, 20000));
    Step(c, "TRIG:SEQ:SING", "", kNone);
    Step(c, "TRIG:SEQ:SING", "", kNone);
    // The predicate is never true, so this only runs the event loop for 300 ms to let painting
    // finish.
    ui::EventLoop::WaitUntil([] { return false; }, 300);

    const QImage image = MainFrm->grab().toImage();
    // The picture is saved under the binary directory so that a failure message can name the file.
    const std::string picture = std::string(TERVAN_BINARY_DIR) + "/ScpiDisplayPicture.png";
    image.save(QString::fromStdString(picture));
    std::array<ui::Rect, TMainFrm::kViewCount> rects{};
    // The layout-3 rectangles for the graph area's client rect are what each view's bounds must
    // equal.
    MainFrm->CalcViewRects(3, rects, MainFrm->plGraphArea->ClientRect());
    EXPECT_EQ(MainFrm->ChannelCount, 3);
    const QRgb red = qRgb(255, 0, 0);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      TRangeView* view = MainFrm->GetView(i);
      const ui::Rect at = view->BoundsRect();
      EXPECT_EQ(at.Left, rects[i].Left);
      EXPECT_EQ(at.Top, rects[i].Top);
      EXPECT_EQ(at.Right, rects[i].Right);
      EXPECT_EQ(at.Bottom, rects[i].Bottom);
      EXPECT_TRUE(view->isVisible());
      const ui::Rect plot = view->DrawingPlane->PlotRect;
      // The grab is of MainFrm, so plot coordinates are mapped from the drawing plane into the
      // frame.
      const QPoint origin = view->DrawingPlane->mapTo(MainFrm, QPoint(0, 0));
      long long count = 0;
      for (int y = plot.Top; y < plot.Bottom; ++y) {
        for (int x = plot.Left; x < plot.Right; ++x) {
          const QPoint p = origin + QPoint(x, y);
          // Only the low 24 bits are compared, so alpha is ignored; valid() skips points that fall
          // outside the image.
          if (image.valid(p) && (image.pixel(p) & 0xFFFFFF) == (red & 0xFFFFFF)) ++count;
        }
      }
      EXPECT_GT(plot.Width(), 0);
      // At least half the plot width in red pixels, for example 400 for an 800-wide plot, as a
      // trace line crossing the plot would give.
      EXPECT_GE(count * 2, plot.Width()) << "window " << i + 1 << " in " << picture;
    }
    // The three-channel layout leaves the fourth view hidden.
    EXPECT_FALSE(MainFrm->GetView(3)->isVisible());
  });
}

}  // namespace
