// What a user types is what is set, by real keys and clicks on a real X server: a typed minus
// over a value, the unit a keypad opens in, the kit chosen in the kit list, and the texts the
// start and the on-screen keyboard show. Windows are reached from the soft keys, as a user
// reaches them; values the test needs to start from are put into the model before the window
// opens.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "automation/AutomationStart.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/AutoExtensionFit.h"
#include "calibration/CalibratorModule.h"
#include "dialogs/picklists/PickListFrm.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "model/Range.h"
#include "platform/Paths.h"
#include "tests/dialogs/RealKeysRig.h"
#include "traces/LimitLine.h"
#include "traces/TimeDomainSettings.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/Edit.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/EmiStringGrid.h"

namespace typedvalues {
namespace {

using namespace realkeysrig;
namespace fs = std::filesystem;

TMeasurement& ActiveTrace() { return *MainFrm->GetView(0)->Measurements->GetActive(); }

// The keypad in front: its value and unit as it opened ("-" when none is up).
std::string KeypadShows() {
  auto* pad = qobject_cast<TDigitalKeyboardFrm*>(QApplication::activeModalWidget());
  if (pad == nullptr) pad = qobject_cast<TDigitalKeyboardFrm*>(QApplication::activeWindow());
  if (pad == nullptr || !pad->isVisible()) return "-";
  const std::string unit = pad->UnitEdit->Text();
  return pad->CommonEdit->Text() + (unit.empty() ? "" : " " + unit);
}

bool KeypadUp() { return KeypadShows() != "-"; }

// The number and unit of a shown value ("7000.0 MHz" and "7000 MHz" are the same value).
std::string SameValue(const std::string& text) {
  const size_t blank = text.find(' ');
  const std::string number = text.substr(0, blank);
  try {
    size_t used = 0;
    const double v = std::stod(number, &used);
    if (used != number.size()) return text;
    return std::to_string(v) + (blank == std::string::npos ? "" : text.substr(blank));
  } catch (...) {
    return text;
  }
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text of a cell of the grid of the window in front.
std::string GridCell(int column, int row) {
  QWidget* modal = QApplication::activeModalWidget();
  auto* grid = modal != nullptr ? modal->findChild<TEmiStringGrid*>("sgList") : nullptr;
  if (grid == nullptr || grid->RowCount() <= row || grid->ColCount() <= column) return "-";
  std::string text = grid->Cell(column, row);
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The expected text of a row that shows the gate's stop as it is in the model.
const std::string kGateStopInMetres = "the gate's stop";

// A length shown in m, cm or mm, in metres ("" for another text).
std::string InMetres(const std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return {};
  const std::string unit = text.substr(blank + 1);
  const double scale = unit == "m" ? 1 : unit == "cm" ? 0.01 : unit == "mm" ? 0.001 : 0;
  if (scale == 0) return {};
  try {
    return std::to_string(std::stod(text.substr(0, blank)) * scale) + " m";
  } catch (...) {
    return {};
  }
}

// A minus typed over a value as a keypad opens begins a new negative number, in the keypads of
// dialogs' rows, of a row of a dialog opened from a dialog, of a table cell (the minus typed on
// the cell opens the keypad) and of the chart's value box; behind the first character it is the
// sign key.
TEST(TypedMinusBeginsANegativeNumber, InRowsCellsAndTheChartsValueBox) {
  const bool ran = TRealKeysRig::Run({"DemoMode", "English"}, [](TRealKeysRig& rig) {
    // Scale, Reference Value at 10: "-5" sets -5.
    rig.Step("Scale, Reference Value at 10");
    OnUi([] { ActiveTrace().SetRefValue(10); });
    if (!rig.SoftKey(false, TRightPanel::kScale) || !rig.WaitUp("MeasViewFrm")) return;
    rig.ClickOn("pnRefValue", {"minus", "5", "Return"});
    if (!rig.WaitFor([] { return Back("MeasViewFrm") && ActiveTrace().GetRefValue() == -5; })) {
      rig.Failed("the reference value is " + OnUi([] { return std::to_string(ActiveTrace().GetRefValue()); }) +
                 ", not -5");
    }
    // The sign key behind a digit: "-3-" is 3.
    rig.Step("Scale, Reference Value at -5, typed -3-");
    rig.ClickOn("pnRefValue", {"minus", "3", "minus", "Return"});
    if (!rig.WaitFor([] { return Back("MeasViewFrm") && ActiveTrace().GetRefValue() == 3; })) {
      rig.Failed("the reference value is " + OnUi([] { return std::to_string(ActiveTrace().GetRefValue()); }) +
                 ", not 3");
    }
    rig.CloseDownTo(nullptr);

    // Analysis, Limit Test: Response Offset at 10, "-2" sets -2; then the limit table's cell
    // holding -16 takes "-18" typed on it.
    rig.Step("Analysis, Limit Test, Response Offset at 10");
    OnUi([] {
      TLimitLine& line = *ActiveTrace().LimitLine;
      line.Clear();
      line.InsertSegment(0);
      line.SetBegArgument(0, 100);
      line.SetEndArgument(0, 200);
      line.SetBegValue(0, -16);
      line.SetEndValue(0, -16);
      line.SetRelativeValue(10);
    });
    if (!rig.SoftKey(true, TLeftPanel::kAnalysis) || !rig.WaitUp("AnalysisFrm")) return;
    if (!rig.ClickOn("bt3LimitTest")) return;
    rig.ClickOn("pnResponseOffsetValue", {"minus", "2", "Return"});
    if (!rig.WaitFor([] { return Back("AnalysisFrm") && ActiveTrace().LimitLine->GetRelativeValue() == -2; })) {
      rig.Failed("the response offset is " +
                 OnUi([] { return std::to_string(ActiveTrace().LimitLine->GetRelativeValue()); }) + ", not -2");
    }
    rig.Step("the limit table, Begin Response at -16, typed on the cell");
    if (!rig.ClickOn("btEditLimitLine") || !rig.WaitUp("LimitEditFrm")) return;
    rig.Type({"Right", "Right", "minus", "1", "8", "Return"});
    if (!rig.WaitFor([] { return Back("LimitEditFrm") && ActiveTrace().LimitLine->GetBegValue(0) == -18; })) {
      rig.Failed("the cell shows " + OnUi([] { return GridCell(3, 1); }) + ", Begin Response is " +
                 OnUi([] { return std::to_string(ActiveTrace().LimitLine->GetBegValue(0)); }) + ", not -18");
    }
    rig.CloseDownTo(nullptr);

    // The chart's value box (modeless) on the reference value, at 3: "-4" sets -4.
    rig.Step("the chart's reference value at 3");
    OnUi([] { ActiveTrace().SetRefValue(3); });
    const std::optional<QPoint> at = OnUi([]() -> std::optional<QPoint> {
      TRangeView& view = *MainFrm->GetView(0);
      view.DrawingPlane->PaintNow();
      const auto& r = ActiveTrace().TitleHotAreas[4].Rect;
      if (r.Right <= r.Left) return std::nullopt;
      return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    if (!at) {
      rig.Failed("no reference value on the chart");
      return;
    }
    rig.Click([] { return static_cast<QWidget*>(MainFrm->GetView(0)->DrawingPlane); }, {"minus", "4", "Return"}, 30,
              at);
    if (!rig.WaitFor([] { return ActiveTrace().GetEntryRefValue() == -4 && !KeypadUp(); })) {
      rig.Failed("the reference value is " + OnUi([] { return std::to_string(ActiveTrace().GetEntryRefValue()); }) +
                 ", not -4");
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// A keypad opens in the unit its row shows, and the digits typed are read in it; a value the
// setter clamps shows clamped in the row at once. Every keypad whose value has units, reached as
// a user reaches it: the keypad must show what the row shows, and the row what was typed.
TEST(KeypadOpensInTheUnitItsRowShows, EveryRowWithUnits) {
  struct TRow {
    const char* what;
    std::function<void()> fixture;       // the value the row starts from, put into the model
    std::vector<const char*> way;        // "L<n>"/"R<n>": a soft key; else a button of the window in front
    const char* window;                  // the window the row is in
    const char* value;                   // the value panel, or "cell:<column>,<row>" of the grid
    QStringList keys;                    // typed once the keypad is up
    std::string then;                    // what the row shows after
  };
  const auto channel = [] { return MainFrm->GetActiveChannel(); };
  const auto gateStop = [](double metres) -> std::function<void()> {
    return [metres] { MainFrm->GetActiveView()->SetGatingStop(TTimeDomainSettings::UnitToTime(metres)); };
  };
  const TRow rows[] = {
      {"Stimulus, Stop at 3 GHz", [&] { channel()->SetStartFrequency(100), channel()->SetStopFrequency(3000); },
       {"R0"}, "StimulusFrm", "pnStopFreqValue", {"2", "period", "5", "Return"}, "2.5 GHz"},
      {"Stimulus, Start at 100 MHz", [] {}, {"R0"}, "StimulusFrm", "pnStartFreqValue", {"1", "5", "0", "Return"},
       "150 MHz"},
      {"Scale, Electrical Delay at 1.5 ns", [] { ActiveTrace().SetElectricalDelay(1.5e-9); }, {"R1"}, "MeasViewFrm",
       "pnEDelayValue", {"2", "Return"}, "2 ns"},
      {"Analysis, Gating, Stop at 50 cm", gateStop(0.5), {"L4", "btGating"}, "AnalysisFrm", "pnStopValue",
       {"3", "0", "Return"}, "30 cm"},
      // 9 km is beyond any gate: the row shows at once where the gate was put.
      {"Analysis, Gating, Stop at 50 cm, 9 km typed", gateStop(0.5), {"L4", "btGating"}, "AnalysisFrm", "pnStopValue",
       {"9", "0", "0", "0", "0", "0", "Return"}, kGateStopInMetres},
      {"Port Extension, Extension at 1.5 ns", [&] { channel()->SetPortExtension(0, 1.5e-9); },
       {"L1", "btPortExtension"}, "PortExtensionFrm", "pnExtensionValue", {"2", "Return"}, "2 ns"},
      {"Port Extension, Frequency 1 at 2 GHz", [&] { channel()->SetExtFreq1(2000); }, {"L1", "btPortExtension"},
       "PortExtensionFrm", "pnFreq1Value", {"1", "period", "5", "Return"}, "1.5 GHz"},
      {"the limit table, Begin Stimulus at 3000 MHz (shown in MHz)",
       [] {
         TLimitLine& line = *ActiveTrace().LimitLine;
         line.Clear();
         line.InsertSegment(0);
         line.SetBegArgument(0, 3000);
         line.SetEndArgument(0, 4000);
       },
       {"L4", "bt3LimitTest", "btEditLimitLine"}, "LimitEditFrm", "cell:1,1", {"Return"}, "3000 MHz"},
      {"Auto Extension, User Span, Frequency 1 at 2 GHz",
       [] {
         CalibratorModule->AutoExtMethod = aemUserSpan;
         CalibratorModule->AutoExtFreq1 = 2000;
       },
       {"L1", "btPortExtension", "btAutoExtension"}, "AutoExtensionFrm", "pnFreq1Value", {"1", "period", "5", "Return"},
       "1.5 GHz"},
      // The chart's stop label opens the modeless keypad.
      {"the chart's stop label at 3 GHz", [&] { channel()->SetStopFrequency(3000); }, {}, "MainFrm", "chart:9",
       {"2", "Return"}, "2 GHz"},
  };
  const bool ran = TRealKeysRig::Run({"DemoMode", "English"}, [&](TRealKeysRig& rig) {
    for (const TRow& row : rows) {
      rig.Step(row.what);
      OnUi([&] { row.fixture(); });
      bool reached = true;
      for (const char* step : row.way) {
        if (step[0] == 'L' || step[0] == 'R') {
          reached = rig.SoftKey(step[0] == 'L', std::atoi(step + 1));
        } else {
          reached = rig.ClickOn(step);
        }
        if (!reached) break;
      }
      if (!reached || !rig.WaitUp(row.window)) {
        rig.CloseDownTo(nullptr);
        continue;
      }
      const bool cell = std::string(row.value).rfind("cell:", 0) == 0;
      const bool chart = std::string(row.value).rfind("chart:", 0) == 0;
      const auto plane = [] { return MainFrm->GetView(0)->DrawingPlane; };
      const int column = cell ? row.value[5] - '0' : 0;
      const int line = cell ? row.value[7] - '0' : 0;
      const auto rowText = [&] {
        if (chart) {
          plane()->PaintNow();
          return Trimmed(plane()->StimSecondValue);
        }
        return cell ? GridCell(column, line) : Shown(row.value);
      };
      const std::string before = OnUi(rowText);
      if (cell) {
        // A double click on the cell opens its keypad.
        const std::optional<QPoint> at = OnUi([&]() -> std::optional<QPoint> {
          auto* grid = QApplication::activeModalWidget()->findChild<TEmiStringGrid*>("sgList");
          if (grid == nullptr) return std::nullopt;
          const ui::Rect r = grid->CellRect(column, line);
          return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        });
        if (!at) {
          rig.Failed("no grid");
          rig.CloseDownTo(nullptr);
          continue;
        }
        rig.Click([] { return static_cast<QWidget*>(QApplication::activeModalWidget()->findChild<TEmiStringGrid*>("sgList")); },
                  {}, 30, at, 2);
      } else if (chart) {
        const std::optional<QPoint> at = OnUi([&]() -> std::optional<QPoint> {
          plane()->PaintNow();
          const auto& r = plane()->LabelHotAreas[9].Rect;
          if (r.Right <= r.Left) return std::nullopt;
          return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        });
        if (!at) {
          rig.Failed("no stop label on the chart");
          continue;
        }
        rig.Click([&] { return static_cast<QWidget*>(plane()); }, {}, 30, at);
      } else {
        rig.ClickOn(row.value);
      }
      if (!rig.WaitFor(KeypadUp)) {
        rig.Failed("no keypad");
        rig.CloseDownTo(nullptr);
        continue;
      }
      const std::string opened = OnUi(KeypadShows);
      if (SameValue(opened) != SameValue(before)) {
        rig.Failed("the row shows \"" + before + "\", its keypad opened \"" + opened + "\"");
      }
      rig.Type(row.keys);
      // The clamped stop shows as the model holds it: to the 6 decimals of its unit.
      const auto clampedShown = [&] {
        const double metres = TTimeDomainSettings::TimeToUnit(MainFrm->GetActiveView()->TimeDomain.GatingStop);
        const std::string shown = InMetres(rowText());
        return metres < 9000 && !shown.empty() && std::fabs(std::stod(shown) - metres) <= 1e-6;
      };
      const auto matches = [&] {
        if (chart ? KeypadUp() : !Back(row.window)) return false;
        return row.then == kGateStopInMetres ? clampedShown() : SameValue(rowText()) == SameValue(row.then);
      };
      if (!rig.WaitFor(matches)) {
        rig.Failed("the row shows \"" + OnUi(rowText) + "\", not \"" + row.then + "\" (the gate's stop is at " +
                   OnUi([] { return std::to_string(TTimeDomainSettings::TimeToUnit(
                                 MainFrm->GetActiveView()->TimeDomain.GatingStop)); }) +
                   " m)");
      }
      rig.CloseDownTo(nullptr);
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// Kit list with the first kit in use: the fifth chosen, edited (Edit Cal Kit, Short C0 changed,
// Ok) and Ok in the list puts the fifth in use, as the calibration dialog names it.
TEST(EditedKitStaysChosen, ThroughAnEditOfTheKit) {
  const bool ran = TRealKeysRig::Run({"DemoMode", "English"}, [](TRealKeysRig& rig) {
    rig.Step("the kit list with the first kit in use");
    const std::string fifth = OnUi([] {
      CalKitsModule->GetKits().SelectKit(0);
      const TCalKits& kits = CalKitsModule->GetKits();
      return kits.GetCount() > 4 && kits.GetItem(4)->Name != kits.GetItem(0)->Name ? kits.GetItem(4)->Name
                                                                                 : std::string();
    });
    if (fifth.empty()) {
      rig.Failed("no fifth kit of a name of its own");
      return;
    }
    if (!rig.SoftKey(true, TLeftPanel::kCalibration) || !rig.WaitUp("CalibrationFrm")) return;
    if (!rig.ClickOn("pnCalKitValue") || !rig.WaitUp("CalKitListFrm")) return;
    rig.Step("the fifth kit chosen and edited");
    rig.Type({"Down", "Down", "Down", "Down"});
    const auto chosen = [] {
      auto* list = qobject_cast<TPickListFrm*>(QApplication::activeModalWidget());
      return list != nullptr ? list->GetSelectedIndex() : -1;
    };
    if (!rig.WaitFor([&] { return chosen() == 4; })) {
      rig.Failed("the list chose row " + std::to_string(OnUi(chosen)));
      return;
    }
    const double c0 = OnUi([] { return CalKitsModule->GetKits().GetItem(4)->GetStandard(0)->GetC(0); });
    if (!rig.ClickOn("btEditKit") || !rig.WaitUp("CalKitFrm")) return;
    rig.Type({"7", "Return"});
    if (!rig.WaitFor([&] {
          return Back("CalKitFrm") && CalKitsModule->GetKits().GetItem(4)->GetStandard(0)->GetC(0) != c0;
        })) {
      rig.Failed("Short C0 of the fifth kit did not change");
    }
    if (!rig.ClickOn("btOk") || !rig.WaitUp("CalKitListFrm")) return;
    if (!rig.WaitFor([&] { return chosen() == 4; })) rig.Failed("back from the edit the list chose row " + std::to_string(OnUi(chosen)));
    rig.Step("Ok in the list");
    if (!rig.ClickOn("btApply") || !rig.WaitUp("CalibrationFrm")) return;
    if (!rig.WaitFor([&] { return Shown("pnCalKitValue") == fifth; })) {
      rig.Failed("the calibration dialog names \"" + OnUi([] { return Shown("pnCalKitValue"); }) + "\", not \"" +
                 fifth + "\"");
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// Started in Russian with a settings file that cannot be read: the start's message about it is
// Russian. Closed by a click on its Ok.
TEST(StartMessagesSpeakTheChosenLanguage, TheSettingsFileNotRead) {
  std::string said;
  const fs::path file = platform::Paths::configFile();
  std::error_code ec;
  fs::remove_all(file, ec);
  fs::create_directories(file);  // a folder in the file's place
  // The automation's part of the start reads the settings file, as in the program.
  InstallAutomation();
  const bool ran = TRealKeysRig::Run(
      {"DemoMode"},
      [&](TRealKeysRig& rig) {
        rig.Step("the start in Russian");
        const auto box = []() -> QMessageBox* {
          for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible()) return b;
          }
          return nullptr;
        };
        if (!rig.WaitFor([&] { return box() != nullptr; })) {
          rig.Failed("no message at the start");
          return;
        }
        said = OnUi([&] { return box()->text().toStdString(); });
        rig.Click([&]() -> QWidget* {
          QMessageBox* b = box();
          return b != nullptr ? b->button(QMessageBox::Ok) : nullptr;
        });
        if (!rig.WaitFor([&] { return box() == nullptr; })) rig.Failed("the message stayed after its Ok");
      },
      false);
  fs::remove_all(file, ec);
  TProgramStart::AutomationStart = nullptr;
  TProgramStart::AutomationStop = nullptr;
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_NE(said.find("Файл настроек"), std::string::npos) << said;
  EXPECT_EQ(said.find("settings file"), std::string::npos) << said;
}

// The on-screen keyboard's line shows every character it holds: the underscore of "walk6_fast"
// typed into the browser's name shows where the blank of "walk6 fast" shows nothing.
TEST(KeyboardLineShowsEveryCharacter, TheUnderscore) {
  const bool ran = TRealKeysRig::Run({"DemoMode", "English"}, [](TRealKeysRig& rig) {
    rig.Step("Files, Save State, a name typed");
    if (!rig.SoftKey(true, TLeftPanel::kFiles) || !rig.WaitUp("SaveRecallFrm")) return;
    if (!rig.ClickOn("btSaveState") || !rig.WaitUp("DriveListFrm")) return;
    const auto line = [](const char* text) {
      auto* edit = qobject_cast<ui::Edit*>(InFront("CommonEdit"));
      return edit != nullptr && Up("VirtualKeyboardFrm") && edit->Text() == text;
    };
    // The dark pixels the line shows between the fifth and the sixth character, its frame left
    // out: the sixth's own.
    const auto sixth = [] {
      auto* edit = qobject_cast<ui::Edit*>(InFront("CommonEdit"));
      if (edit == nullptr) return -1;
      QLineEdit& l = edit->LineEdit();
      const auto caretAt = [&l](int position) {
        l.setCursorPosition(position);
        return l.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
      };
      const int left = caretAt(5);
      const int right = caretAt(6);
      l.deselect();
      // The caret blinks: the picture is taken without it.
      l.setReadOnly(true);
      const QImage image = l.grab().toImage();
      l.setReadOnly(false);
      l.end(false);
      int dark = 0;
      for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = left + 1; x < right - 1 && x < image.width(); ++x) {
          if (qGray(image.pixel(x, y)) < 128) ++dark;
        }
      }
      return dark;
    };
    rig.Type({"w", "a", "l", "k", "6", "underscore", "f", "a", "s", "t"});
    if (!rig.WaitFor([&] { return line("walk6_fast"); })) {
      rig.Failed("the keyboard's line never held walk6_fast");
      return;
    }
    const int underscore = OnUi(sixth);
    rig.Type({"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "space", "f", "a", "s", "t"});
    if (!rig.WaitFor([&] { return line("walk6 fast"); })) {
      rig.Failed("the keyboard's line never held walk6 fast");
      return;
    }
    const int blank = OnUi(sixth);
    if (underscore <= 0 || blank != 0) {
      rig.Failed("the underscore shows " + std::to_string(underscore) + " dark pixels, the blank " +
                 std::to_string(blank));
    }
    rig.Type({"Escape"});
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

}  // namespace
}  // namespace typedvalues
