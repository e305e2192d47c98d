// Every pick list over the running program on a real display: the Measurement list from its
// soft key, every other list through its opening function. Each picture is the whole screen,
// composed from each window's own grab at its place, saved into the build folder; the title
// bar shows the look's panel colour and the selected row its dark background. CTest runs it
// under xvfb-run with the real platform (TERVAN_DEMO_RUN names it); elsewhere it is skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ScreenShotRig.h"
#include "dialogs/picklists/PickListFrm.h"
#include "dialogs/picklists/PickLists.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"
#include "widgets/LeftPanel.h"

namespace {

// One picture's record. `saved` is what SavePicture returned. The two pixels are sampled from the
// composed screen and stay 0 until `shoot` fills them.
struct TShot {
  std::string name;
  bool saved = false;
  QRgb title = 0;
  QRgb selected = 0;
};

// The test needs the real platform on a display. The macro is expected to end the test as skipped
// anywhere else.
TEST(PickListShots, EveryListOverTheRunningProgram) {
  START_ON_REAL_DISPLAY_OR_SKIP();

  std::vector<TShot> pictures;
  ui::TColor panelColor = 0;
  shots::TRunningProgram program;
  auto& driver = program.driver;

  // Composes the screen from the main form and the list, saves it, then samples two pixels. The
  // title pixel is 3 px in from the right end of TopPanel at mid-height. The selected pixel is in
  // the selected row's last column, 3 px in from the cell's right and 2 px below its top. Cell
  // rects are relative to the grid, so the grid's bounds are added. All of it is then offset by
  // the list's global origin.
  auto shoot = [&](const std::string& name, TPickListFrm& list) {
    // Lets pending paints run first, so the grabs show the list as drawn.
    QCoreApplication::processEvents();
    const QImage screen = shots::ComposeScreen({MainFrm, &list});
    TShot shot{name, shots::SavePicture(screen, "PickListShots-" + name)};
    const QPoint origin = list.mapToGlobal(QPoint(0, 0));
    const ui::Rect bar = list.TopPanel->BoundsRect();
    shot.title = screen.pixel(origin + QPoint(bar.Right - 1 - 3, (bar.Top + bar.Bottom) / 2));
    const ui::Rect cell = list.sgList->CellRect(list.sgList->ColCount() - 1, list.GetSelectedIndex());
    const ui::Rect grid = list.sgList->BoundsRect();
    shot.selected = screen.pixel(origin + QPoint(grid.Left + cell.Right - 3, grid.Top + cell.Top + 2));
    pictures.push_back(shot);
  };

  // The caller's integers that some openers take by reference. Their starting values decide the
  // row these lists open on, and any change a list makes stays for the later openers.
  int state = 2, characterization = 1, orientation = 1, model = 1, limit = 1, ripple = 1, method = 0, gate = 1,
      shape = 2;
  // Thirty modal openers; with the Measurement list from the soft key this gives the 31 pictures
  // checked below.
  const std::vector<std::pair<std::string, std::function<int(ui::Form&)>>> modal = {
      {"Points", RunPointsList},
      {"IFBW", RunIFBWList},
      {"SweepType", RunSweepTypeList},
      {"PowerMode", RunPowerModeList},
      {"Trigger", RunTriggerList},
      {"TriggerSource", RunTriggerSourceList},
      {"ClockSource", RunClockSourceList},
      {"MeasMode", RunMeasModeList},
      {"PowerMeter", [&](ui::Form& o) { return RunPowerMeterList(o, model); }},
      {"SaveType", RunSaveTypeList},
      {"PrintColor", RunPrintColorList},
      {"TouchStone", RunTouchStoneList},
      {"LoadTouchstoneTo", RunLoadTouchstoneTo},
      {"CalKit", RunCalKitList},
      {"State", [&](ui::Form& o) { return RunStateList(o, state); }},
      {"CharType", [&](ui::Form& o) { return RunCharTypeList(o, characterization); }},
      {"Orient", [&](ui::Form& o) { return RunOrientList(o, orientation); }},
      {"DataMath", RunDataMathList},
      {"Conversion", RunConversionList},
      {"MarkerNum", [](ui::Form& o) { return RunMarkerNumList(o, [](double) {}, [] { return 3.0; }); }},
      {"PeakPolarity", RunPeakPolarityList},
      {"TargetTransition", RunTargetTransitionList},
      {"Allign", RunAllignList},
      {"Limit", [&](ui::Form& o) { return RunLimitList(o, limit); }},
      {"Ripple", [&](ui::Form& o) { return RunRippleList(o, ripple); }},
      {"Method", [&](ui::Form& o) { return RunMethodList(o, method); }},
      {"GatingType", [&](ui::Form& o) { return RunGatingTypeList(o, gate); }},
      {"GatingShape", [&](ui::Form& o) { return RunGatingShapeList(o, shape); }},
      {"DTFWindow", RunDTFWindowList},
      {"Metric", RunMetricList},
  };

  // Everything below runs inside the running program. `swept` is false when the sweeps it waits
  // for did not come, as the message at the end says.
  const bool swept = program.Run({"DemoMode"}, 2, [&] {
    // Read here, inside the run, so the title-bar check compares against the look the program
    // actually ran with.
    panelColor = ViewProperties->PanelColor;

    // The soft key, as a user opens the list.
    TLeftPanel& keys = *MainFrm->LeftPanel;
    // Painted first, so the key's rectangle exists where the click is aimed.
    keys.GetPaintBox().PaintNow();
    shots::ClickSoftKey(*driver, keys, TLeftPanel::kMeasurement);
    // A QPointer, because Cancel releases the list and the pointer must not dangle afterwards.
    QPointer<TPickListFrm> measure;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* list = qobject_cast<TPickListFrm*>(w); list != nullptr && list->isVisible()) measure = list;
    }
    if (measure.isNull()) {
      ADD_FAILURE() << "the soft key opened no list";
    } else {
      shoot("Measurement", *measure);
      // Closing it here leaves the modal lists that follow as the only pick list on screen.
      driver->Press(*measure->btCancel);
      driver->ProcessEvents();
    }

    for (const auto& [name, run] : modal) {
      // `name` is copied by an init-capture because a structured binding cannot be captured
      // directly before C++20. The copy also outlives the loop step.
      driver->OnNextModal([&, name = name](ui::Form& form) {
        auto* list = qobject_cast<TPickListFrm*>(&form);
        if (list == nullptr) {
          ADD_FAILURE() << name << " is not a pick list";
          form.SetModalResult(ui::mrCancel);
          return;
        }
        shoot(name, *list);
        // Ending the modal run lets `run` return, so the next opener can start.
        list->SetModalResult(ui::mrCancel);
      });
      run(*MainFrm);
    }
  });

  EXPECT_TRUE(swept) << "no two sweeps within 30 s";
  // A missing picture means some opener never reached its modal run, or the soft key opened no
  // list.
  ASSERT_EQ(pictures.size(), 31u);
  for (const TShot& s : pictures) {
    EXPECT_TRUE(s.saved) << s.name << " not saved";
    // Only the RGB bits are compared; the mask drops the alpha byte that `pixel` returns.
    EXPECT_EQ(s.title & 0xFFFFFFu, ui::ToQRgb(panelColor) & 0xFFFFFFu) << s.name << ": title bar";
    EXPECT_EQ(s.selected & 0xFFFFFFu, 0x2F2F2Fu) << s.name << ": selected row";
  }
}

}  // namespace
