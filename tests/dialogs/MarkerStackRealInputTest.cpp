// Three markers added at one place stack their flags; the flag on top shows the number of the
// marker drawn last. A drag of that flag by the real X pointer (xdotool, under a window manager)
// moves the marker whose number shows, and leaves the markers under it where they were.
// CTest runs it through real_input_run.sh; elsewhere it is skipped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/RegisterDialogs.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "model/RunMode.h"
#include "shell/MainFrm.h"
#include "shell/ProgramRunSupport.h"
#include "shell/ProgramStart.h"
#include "tests/dialogs/RealInput.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

namespace {

using realinput::Xdotool;

using Clock = std::chrono::steady_clock;

TEST(DragOnAMarkerStackTakesTheNamedMarker, ByTheRealPointer) {
  if (std::getenv("TERVAN_REAL_INPUT") == nullptr) {
    GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  }
  ASSERT_EQ(QCoreApplication::instance(), nullptr) << "run it alone: the application must start on xcb";
  qputenv("QT_QPA_PLATFORM", "xcb");
  RegisterDialogs();

  enum { Start, Aiming, Dragged, Done } stage = Start;
  std::string failure;
  std::vector<double> before;
  std::vector<double> after;
  const auto started = Clock::now();
  auto stageStarted = started;
  auto aimed = started;
  TDrawingPlane* chart = nullptr;
  TMarkerList* markers = nullptr;
  QPoint flag;

  TProgramStart::OnRunning = [&] {
    auto* tick = new QTimer(QCoreApplication::instance());
    QObject::connect(tick, &QTimer::timeout, [&, tick] {
      const auto now = Clock::now();
      // A failure names the stage (the drag types no keys) and the windows up.
      auto finish = [&](const std::string& why) {
        failure = "stage " + std::to_string(stage) + ": " + why + "; " + realinput::WindowsUp();
        stage = Done;
      };
      if (stage != Done && now - stageStarted > std::chrono::seconds(20)) finish("took too long");
      switch (stage) {
        case Start: {
          TRangeView* view = MainFrm != nullptr ? MainFrm->GetView(0) : nullptr;
          if (view == nullptr || !MainFrm->isVisible() || view->Measurements == nullptr) return;
          TMeasurement* trace = view->Measurements->GetActive();
          if (trace == nullptr || trace->Markers == nullptr) return;
          chart = view->DrawingPlane;
          markers = trace->Markers;
          for (int i = 0; i < 3; ++i) markers->AddMarker();
          chart->PaintNow();
          for (int tag = 0; tag < 3; ++tag) {
            TMarker* m = markers->FindMarker(tag);
            if (m == nullptr) return finish("marker " + std::to_string(tag + 1) + " was not added");
            before.push_back(m->Argument);
          }
          const TScreenRect top = markers->FindMarker(2)->FlagRect;
          const TScreenRect bottom = markers->FindMarker(0)->FlagRect;
          if (top.Left != bottom.Left || top.Top != bottom.Top) return finish("the three flags do not stack");
          flag = chart->mapToGlobal(QPoint((top.Left + top.Right) / 2, (top.Top + top.Bottom) / 2));
          const std::string error = Xdotool({"mousemove", "--sync", QString::number(flag.x() + 1), QString::number(flag.y()),
                                             "mousemove", "--sync", QString::number(flag.x()), QString::number(flag.y())});
          if (!error.empty()) return finish(error);
          stage = Aiming;
          stageStarted = now;
          aimed = now;
          return;
        }
        case Aiming: {
          // The press goes down once the chart itself has the pointer over a flag. A repaint
          // meanwhile may have laid the stack out anew: after a second the pointer goes again
          // to where the top flag is now.
          if (!chart->underMouse() || chart->HitKind != 2) {
            if (now - aimed < std::chrono::seconds(1)) return;
            const TScreenRect top = markers->FindMarker(2)->FlagRect;
            flag = chart->mapToGlobal(QPoint((top.Left + top.Right) / 2, (top.Top + top.Bottom) / 2));
            const std::string error = Xdotool({"mousemove", "--sync", QString::number(flag.x() + 1), QString::number(flag.y()),
                                               "mousemove", "--sync", QString::number(flag.x()), QString::number(flag.y())});
            if (!error.empty()) return finish(error);
            aimed = now;
            return;
          }
          const int dx = chart->PlotRect.Width() / 4;
          const std::string error =
              Xdotool({"mousedown", "1", "mousemove", "--sync", QString::number(flag.x() + dx / 2), QString::number(flag.y()),
                       "mousemove", "--sync", QString::number(flag.x() + dx), QString::number(flag.y()), "mouseup", "1"});
          if (!error.empty()) return finish(error);
          stage = Dragged;
          stageStarted = now;
          return;
        }
        case Dragged: {
          // The X server has the whole drag; the program takes it when its loop comes round,
          // which on a loaded machine may be late: a marker has moved and the button is up.
          bool moved = false;
          for (int tag = 0; tag < 3; ++tag) moved = moved || markers->FindMarker(tag)->Argument != before[static_cast<size_t>(tag)];
          if ((chart->ButtonDown || !moved) && now - stageStarted < std::chrono::seconds(10)) return;
          for (int tag = 0; tag < 3; ++tag) after.push_back(markers->FindMarker(tag)->Argument);
          stage = Done;
          return;
        }
        case Done:
          tick->stop();
          if (MainFrm != nullptr && !MainFrm->IsShutDown()) MainFrm->Close();
          return;
      }
    });
    tick->start(20);
  };
  EXPECT_EQ(RunWithSwitches({"DemoMode", "English"}), 0);
  TProgramStart::OnRunning = nullptr;
  ResetRunMode();

  ASSERT_EQ(failure, "");
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_DOUBLE_EQ(after[0], before[0]) << "marker 1 lies under the flag of marker 3";
  EXPECT_DOUBLE_EQ(after[1], before[1]) << "marker 2 lies under the flag of marker 3";
  EXPECT_GT(after[2], before[2]) << "the flag on top names marker 3, and the drag went right";
}

}  // namespace
