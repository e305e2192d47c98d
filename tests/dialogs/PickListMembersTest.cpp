// What single members do beyond the frame: the points list's "More..." keypad (modal and
// modeless), the power list's switching of the output, data math without a memory, the marker
// number list's closures, the Kaiser window from a beta without a row, the distance unit that
// keeps every marker in place, the kit list's editor through the factory, and targets that are
// gone by the time Ok is pressed.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "calibration/CalKitsModule.h"
#include "dialogs/PickListRig.h"
#include "dialogs/picklists/PickListMembers.h"
#include "dialogs/picklists/PickLists.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MemoryList.h"
#include "ui/Edit.h"
#include "ui/Keys.h"
#include "widgets/DigitalKeyboardFrm.h"

namespace {

class PickListMembers : public PickListRig {
 protected:
  void SetUp() override { Start(); }

  // The keypad behind "More...": the text typed, then Ok; false when the keypad stayed open
  // (it is cancelled then).
  void ScriptKeypad(const std::string& text, bool* accepted = nullptr) {
    // The handler runs when the next modal form opens, which here is the keypad that the More
    // button starts. It captures the text and the flag pointer by value, so the flag itself must
    // stay alive until then.
    driver.OnNextModal([this, text, accepted](ui::Form& form) {
      auto* pad = qobject_cast<TDigitalKeyboardFrm*>(&form);
      ASSERT_NE(pad, nullptr) << "the modal run is not the keypad";
      EXPECT_EQ(pad->Title, "Points");
      // Pasted, as the keys take digits only.
      QGuiApplication::clipboard()->setText(QString::fromStdString(text));
      // Ctrl+V on the keypad's edit pastes the whole text, letters, signs and exponents included.
      driver.Key(*pad->CommonEdit, 'V', ui::ssCtrl);
      driver.Press(*pad->btApply);
      // mrNone means Apply left the keypad open, which is how a refused value shows.
      const bool closed = pad->ModalResult() != ui::mrNone;
      if (accepted != nullptr) *accepted = closed;
      // Cancel ends the keypad's modal run, so the press on More that started it can return.
      if (!closed) driver.Press(*pad->btCancel);
    });
  }
};

TEST_F(PickListMembers, PointsWithoutARowSelect201AndOkSets201) {
  Channel().SetPointCount(1001);
  ASSERT_EQ(Channel().NPoints, 1001);
  // 1001 is not one of the list's rows, so the selection falls back to 201, and Ok applies that
  // row.
  const int result = RunScripted([&] { return RunPointsList(*frm); },
                                 [&](TPickListFrm& list) {
                                   EXPECT_EQ(list.sgList->Cell(0, list.GetSelectedIndex()), "201");
                                   PressOk(list);
                                 });
  EXPECT_EQ(result, ui::mrOk);
  EXPECT_EQ(Channel().NPoints, 201);
}

TEST_F(PickListMembers, AnIFBandwidthWithoutARowSelects30kHz) {
  Channel().CommonIFBW = 500;  // as a state file may leave it
  RunScripted([&] { return RunIFBWList(*frm); },
              [&](TPickListFrm& list) {
                EXPECT_EQ(list.sgList->Cell(0, list.GetSelectedIndex()), "30 kHz");
                PressCancel(list);
              });
  // Cancel leaves the unlisted 500 in place, though 30 kHz was shown as selected.
  EXPECT_EQ(Channel().CommonIFBW, 500);
}

TEST_F(PickListMembers, PrintColourOneSelectsGrayScale) {
  frm->PrintColor = 1;
  RunScripted([&] { return RunPrintColorList(*frm); },
              [&](TPickListFrm& list) {
                EXPECT_EQ(list.sgList->Cell(0, list.GetSelectedIndex()), "Gray Scale");
                PressCancel(list);
              });
}

TEST_F(PickListMembers, MoreOpensTheKeypadAndClosesTheModalListAsCancel) {
  // The keypad opens whatever the look's digital-panel switch says.
  ViewProperties->SetUseDigitalPanel(false);
  // A count the channel cannot take, or a fraction of one, is refused in the keypad, and the
  // count stays.
  const struct {
    const char* text;
    int points;
    bool accepted;
  } cases[] = {{"2.7", 201, false},     {"2", 2, true},      {"0", 201, false},   {"-1e300", 201, false},
               {"1e300", 201, false},   {"350", 350, true},  {"16002", 201, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Channel().SetPointCount(201);
    // Clears the message-box log so that each case counts only its own boxes.
    driver.Box().ClearLog();
    // Starts at the opposite of the expected outcome, so a keypad that never opens fails the
    // check.
    bool accepted = !c.accepted;
    const int result = RunScripted([&] { return RunPointsList(*frm); },
                                   [&](TPickListFrm& list) {
                                     PressRow(list, 0);  // highlighted, never applied
                                     ScriptKeypad(c.text, &accepted);
                                     // More opens the keypad inside the list's modal run. The list
                                     // then closes as Cancel whether the keypad took the value or
                                     // not.
                                     driver.Press(*list.btCommand);
                                   });
    EXPECT_EQ(result, ui::mrCancel);
    EXPECT_EQ(Channel().NPoints, c.points);
    EXPECT_EQ(accepted, c.accepted);
    // Each refusal shows one message box, and an accepted count shows none.
    EXPECT_EQ(driver.Box().Shown().size(), c.accepted ? 0u : 1u);
  }
}

TEST_F(PickListMembers, MoreWithTextThatIsNoNumberAppliesNothing) {
  Channel().SetPointCount(401);
  bool accepted = true;
  const int result = RunScripted([&] { return RunPointsList(*frm); },
                                 [&](TPickListFrm& list) {
                                   ScriptKeypad("many", &accepted);
                                   driver.Press(*list.btCommand);
                                 });
  EXPECT_FALSE(accepted);
  ASSERT_EQ(driver.Box().Shown().size(), 1u);
  // Text with no number is refused when it is parsed, with its own message.
  EXPECT_NE(driver.Box().Shown()[0].find("is not a valid floating point value"), std::string::npos);
  EXPECT_EQ(result, ui::mrCancel);
  EXPECT_EQ(Channel().NPoints, 401);
}

TEST_F(PickListMembers, MoreOnAModelessListKeepsTheListUntilItsHandlerReturns) {
  Channel().SetPointCount(201);
  // The QPointer becomes null once the modeless list is deleted, which is how the test watches its
  // lifetime.
  QPointer<TPickListFrm> list = ShowPointsList();
  ASSERT_FALSE(list.isNull());
  bool aliveDuringKeypad = false;
  driver.OnNextModal([&](ui::Form& form) {
    auto* pad = qobject_cast<TDigitalKeyboardFrm*>(&form);
    ASSERT_NE(pad, nullptr);
    // While the keypad runs, the list is alive but marked for release.
    aliveDuringKeypad = !list.isNull() && list->ReleasePending();
    driver.Type(*pad->CommonEdit, "2");
    driver.Press(*pad->btApply);
    // The main loop runs inside the keypad's run: still no deletion under the handler.
    driver.ProcessEvents();
    // The list is still alive after the loop ran, so the release waits until the More handler
    // returns.
    aliveDuringKeypad = aliveDuringKeypad && !list.isNull();
  });
  driver.Press(*list->btCommand);
  EXPECT_TRUE(aliveDuringKeypad);
  // Once the handler has returned, running the loop frees the list, and the keypad's 2 has been
  // applied.
  driver.ProcessEvents();
  EXPECT_TRUE(list.isNull()) << "the list stayed after its handler returned";
  EXPECT_EQ(Channel().NPoints, 2);
}

TEST_F(PickListMembers, HighSwitchesTheOutputOnOnlyWhenItWasOff) {
  TScanner& sc = scanner();
  // Output off: the signal comes on, the flag goes off.
  ScannerModule->SetLowPower(true);
  // Low power with the signal off selects row 2.
  sc.SetSignalOff(true);
  RunScripted([&] { return RunPowerModeList(*frm); },
              [&](TPickListFrm& list) {
                EXPECT_EQ(list.GetSelectedIndex(), 2);  // "RF Off"
                PressRow(list, 0);
                PressOk(list);
              });
  // Row 0 turned the signal on and cleared the low-power flag.
  EXPECT_FALSE(sc.GetSignalOff());
  EXPECT_FALSE(ScannerModule->Attenuator20dB);
  // Output on: only the flag changes.
  ScannerModule->SetLowPower(true);
  // The signal is already on here, so row 0 only clears the flag.
  RunScripted([&] { return RunPowerModeList(*frm); },
              [&](TPickListFrm& list) {
                EXPECT_EQ(list.GetSelectedIndex(), 1);  // "Low"
                PressRow(list, 0);
                PressOk(list);
              });
  EXPECT_FALSE(sc.GetSignalOff());
  EXPECT_FALSE(ScannerModule->Attenuator20dB);
  // "RF Off" leaves the flag.
  ScannerModule->SetLowPower(true);
  RunScripted([&] { return RunPowerModeList(*frm); },
              [&](TPickListFrm& list) {
                PressRow(list, 2);
                PressOk(list);
              });
  // RF Off switches the signal off and keeps the flag that SetLowPower set.
  EXPECT_TRUE(sc.GetSignalOff());
  EXPECT_TRUE(ScannerModule->Attenuator20dB);
}

TEST_F(PickListMembers, SwitchStateCancelKeepsTheCallersInteger) {
  int state = 4;
  const int result = RunScripted([&] { return RunStateList(*frm, state); },
                                 [&](TPickListFrm& list) {
                                   EXPECT_EQ(list.GetSelectedIndex(), 4);
                                   // Row 1 is only highlighted, and Cancel writes nothing back to
                                   // the caller's integer.
                                   PressRow(list, 1);
                                   PressCancel(list);
                                 });
  EXPECT_EQ(result, ui::mrCancel);
  EXPECT_EQ(state, 4);
}

TEST_F(PickListMembers, DataOverMemoryWithoutAMemoryLeavesDataMathOff) {
  Trace().Memories->Clear();
  ASSERT_EQ(Trace().DataMath, 4);
  RunScripted([&] { return RunDataMathList(*frm); },
              [&](TPickListFrm& list) {
                // DataMath 4 shows as row 0.
                EXPECT_EQ(list.GetSelectedIndex(), 0);
                // Row 1 needs a memory. With none, Ok leaves DataMath at 4.
                PressRow(list, 1);
                PressOk(list);
              });
  EXPECT_EQ(Trace().DataMath, 4);
}

TEST_F(PickListMembers, MarkerNumbersThroughTheClosures) {
  std::vector<double> set;
  int reads = 0;
  const int result = RunScripted(
      [&] {
        return RunMarkerNumList(
            *frm, [&](double x) { set.push_back(x); },
            [&] {
              ++reads;
              return 15.0;
            });
      },
      [&](TPickListFrm& list) {
        // 15 is the reference marker's tag, which maps to row 0.
        EXPECT_EQ(list.sgList->Cell(0, list.GetSelectedIndex()), "Reference Marker");
        PressRow(list, 3);
        EXPECT_EQ(list.sgList->Cell(0, 3), "Marker 3");
        // Row 3 hands the setter tag 2, because marker rows sit one past their tag.
        PressOk(list);
      });
  EXPECT_EQ(result, ui::mrOk);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(set, std::vector<double>{2.0});
  // Row 0 gives the reference marker's tag.
  set.clear();
  // The getter's 6.9 is read as tag 6, which is row 7.
  RunScripted([&] { return RunMarkerNumList(*frm, [&](double x) { set.push_back(x); }, [] { return 6.9; }); },
              [&](TPickListFrm& list) {
                EXPECT_EQ(list.GetSelectedIndex(), 7);  // tag 6 is "Marker 7"
                PressRow(list, 0);
                PressOk(list);
              });
  EXPECT_EQ(set, std::vector<double>{15.0});
}

TEST_F(PickListMembers, MarkerGettersWithoutARowSelectRowZero) {
  const double inf = std::numeric_limits<double>::infinity();
  // None of these values is a tag with a row: not a number, infinite, huge, negative or past the
  // reference tag. Each falls back to row 0.
  for (double g : {std::nan(""), inf, -inf, 1e300, -1e300, -1.0, 16.0, 99.0, double(INT_MIN), double(INT_MAX)}) {
    SCOPED_TRACE(g);
    RunScripted([&] { return RunMarkerNumList(*frm, [](double) {}, [g] { return g; }); },
                [&](TPickListFrm& list) {
                  EXPECT_EQ(list.GetSelectedIndex(), 0);
                  PressCancel(list);
                });
  }
}

TEST_F(PickListMembers, KaiserBetaFourSelectsMinimumAndOkSetsBetaZero) {
  // Beta 4 matches no window row, so the list falls back to Minimum, and Ok then writes Minimum's
  // beta of 0.
  View().SetTransformBeta(4);
  RunScripted([&] { return RunDTFWindowList(*frm); },
              [&](TPickListFrm& list) {
                EXPECT_EQ(list.sgList->Cell(0, list.GetSelectedIndex()), "Minimum");
                PressOk(list);
              });
  EXPECT_EQ(View().TimeDomain.Beta, 0.0);
}

TEST_F(PickListMembers, MetresToFeetKeepsEveryMarkerInPlace) {
  ScannerModule->SetDistanceUnits(TScannerModule::UnitMetres);
  struct TKept {
    TMarker* marker;
    double relativeX;
    double argument;
  };
  std::vector<TKept> kept;
  for (int i = 0; i < TMainFrm::kViewCount; ++i) {
    TRangeView* view = frm->GetView(i);
    ASSERT_NE(view, nullptr);
    TMeasurement& trace = *view->Measurements->GetActive();
    trace.SetFormat(i % 2 == 0 ? 18 : 19);  // distance to fault
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(trace.Markers->AddMarker());
    // Each trace gets three markers plus the reference marker.
    trace.Markers->SetReferenceEnabled(true);
    for (int k = 0; k < trace.Markers->GetCount(); ++k) {
      TMarker* m = trace.Markers->GetMarker(k);
      // The positions differ per marker and per view, so a marker moved onto another's place would
      // show up.
      m->SetRelativeX(0.1 + 0.2 * k + 0.01 * i);
      kept.push_back({m, m->RelativeX, m->Argument});
    }
  }
  // Sixteen markers are gathered over all the views.
  ASSERT_EQ(kept.size(), 16u);
  const int result = RunScripted([&] { return RunMetricList(*frm); },
                                 [&](TPickListFrm& list) {
                                   EXPECT_EQ(list.GetSelectedIndex(), 1);
                                   // Row 1 is metres, the current unit, and row 2 is feet.
                                   PressRow(list, 2);
                                   PressOk(list);
                                 });
  EXPECT_EQ(result, ui::mrOk);
  EXPECT_EQ(ScannerModule->MetricSystem, TScannerModule::UnitFeet);
  for (const TKept& k : kept) {
    // Each marker keeps its relative place, and its argument is given in feet, at 0.3048 m to the
    // foot, to within a relative 1e-9.
    EXPECT_NEAR(k.marker->RelativeX, k.relativeX, 1e-12) << "tag " << k.marker->Tag;
    EXPECT_NEAR(k.marker->Argument, k.argument / 0.3048, 1e-9 * std::abs(k.argument / 0.3048))
        << "tag " << k.marker->Tag;
  }
}

TEST_F(PickListMembers, EditCalKitReachesTheFactoryWithTheRowsKit) {
  const auto folder = std::filesystem::temp_directory_path() / ("picklist_members_kits_" + std::to_string(::getpid()));
  // The test uses its own module with kit 1 selected, and deletes it at the end of the test.
  CalKitsModule = new TCalKitsModule(folder.string());
  CalKitsModule->GetKits().SelectKit(1);
  struct TCall {
    ui::Form* owner;
    bool modal;
    int arg;
  };
  std::vector<TCall> calls;
  bool hiddenMeanwhile = false;
  // The factory takes the place of the kit editor: it records its call, notes whether the list is
  // hidden, renames the kit it was given and reports Ok.
  TMainFrm::RegisterDialog("TCalKitFrm", [&](ui::Form& owner, bool modal, int arg) {
    calls.push_back({&owner, modal, arg});
    // OpenList is null while the editor runs, so the list is hidden during it.
    hiddenMeanwhile = OpenList() == nullptr;
    CalKitsModule->GetKits().GetItem(arg)->SetName("Renamed");
    return ui::mrOk;
  });
  RunScripted([&] { return RunCalKitList(*frm); },
              [&](TPickListFrm& list) {
                EXPECT_EQ(list.GetSelectedIndex(), 1);
                PressRow(list, 3);
                // The command button opens the editor for the highlighted kit, row 3. Afterwards
                // the list is shown again with the renamed kit.
                driver.Press(*list.btCommand);
                EXPECT_TRUE(list.isVisible());
                EXPECT_EQ(list.sgList->Cell(1, 3), "Renamed");
                EXPECT_EQ(list.GetSelectedIndex(), 3) << "the kit chosen stays chosen";
                PressCancel(list);
              });
  // An empty function unregisters the factory before the locals it captured go out of scope.
  TMainFrm::RegisterDialog("TCalKitFrm", {});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].owner, frm.get());
  EXPECT_TRUE(calls[0].modal);
  EXPECT_EQ(calls[0].arg, 3);
  EXPECT_TRUE(hiddenMeanwhile);
  // Cancel leaves the module's selected kit at 1, though the editor ran on kit 3.
  EXPECT_EQ(CalKitsModule->GetKits().GetSelectedIndex(), 1);
  delete CalKitsModule;
  CalKitsModule = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

TEST_F(PickListMembers, TargetsGoneBeforeOkGetNothingAndTheListCloses) {
  Trace().Markers->AddMarker();
  const int result = RunScripted([&] { return RunPeakPolarityList(*frm); },
                                 [&](TPickListFrm& list) {
                                   PressRow(list, 2);
                                   Trace().Markers->DeleteAllMarkers();  // automation, meanwhile
                                   PressOk(list);
                                 });
  EXPECT_EQ(result, ui::mrOk);
  // Ok on a trace with no markers creates none.
  EXPECT_EQ(Trace().Markers->GetCount(), 0);

  // The main window shut down under an open list: nothing to apply to, no crash.
  const int late = RunScripted([&] { return RunMeasureList(*frm); },
                               [&](TPickListFrm& list) {
                                 // The main window shuts down while the list is still open.
                                 frm->Shutdown();
                                 PressRow(list, 0);
                                 PressOk(list);
                               });
  EXPECT_EQ(late, ui::mrOk);
  // After shutdown, no measurement list can be shown.
  EXPECT_EQ(ShowMeasureList(), nullptr);
}

}  // namespace
