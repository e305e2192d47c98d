/*
 * Defines each pick list as a descriptor for TPickListFrm. A descriptor sets the rows, how the
 * current value picks a row and how a chosen row is written back. Targets such as the active view
 * and its channel, trace or marker, the main window, and the scanner and kit modules are looked up
 * whenever Current or Apply runs, never kept. A list therefore acts on whatever is active at that
 * moment, and does nothing when the target is gone. Lists whose stored numbers differ from their
 * rows keep a static value table, read through RowOf and ValueOf, while the others store the row
 * itself. Both and ModalOnly set the closing behaviour, and the Points and kit lists add command
 * actions that run a nested modal dialog.
 */
#include "dialogs/picklists/PickListMembers.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <string>
#include <utility>
#include <vector>

#include "base/Numbers.h"
#include "base/TranslationKey.h"
#include "calibration/CalKitsModule.h"
#include "dialogs/markers/MarkerTargets.h"
#include "display/RangeView.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "widgets/DigitalKeyboardFrm.h"

namespace {

using D = TPickListDescriptor;
using P = TTouchForm::Placement;

// ---- targets, looked up whenever they are used ----------------------------------------------

TRangeView* ActiveView() {
  // A main window that is missing or shut down yields no view, and so no channel, trace or marker
  // either.
  if (MainFrm == nullptr || MainFrm->IsShutDown()) return nullptr;
  return MainFrm->GetActiveView();
}

TRange* ActiveViewChannel() {
  TRangeView* view = ActiveView();
  return view != nullptr ? view->Range : nullptr;
}

TMeasurement* ActiveTrace() {
  TRangeView* view = ActiveView();
  // A view without a measurement list has no active trace.
  if (view == nullptr || view->Measurements == nullptr) return nullptr;
  return view->Measurements->GetActive();
}

TMarker* ActiveTraceMarker() {
  TMeasurement* trace = ActiveTrace();
  // An empty marker list gives null before any active marker is asked for.
  if (trace == nullptr || trace->Markers == nullptr || trace->Markers->GetCount() == 0) return nullptr;
  return trace->Markers->GetActiveMarker();
}

// Every main-window setting goes through this, so it is neither read nor written after shutdown.
TMainFrm* Main() { return MainFrm != nullptr && !MainFrm->IsShutDown() ? MainFrm : nullptr; }

// ---- rows -----------------------------------------------------------------------------------

std::vector<std::string> Translated(std::initializer_list<const char*> english) {
  std::vector<std::string> rows;
  // Rows are translated when the descriptor is built, which is when the list is constructed.
  for (const char* e : english) rows.push_back(TranslateText(e));
  return rows;
}

// The row of a value, or -1.
int RowOf(const std::vector<int>& values, int value) {
  // The first equal entry wins. For example, in the Points table 801 gives row 3, while 500 gives
  // -1 and so falls back to the default row.
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == value) return static_cast<int>(i);
  return -1;
}

// The frame only passes rows below Rows.size(), and each value table here has as many entries as
// its list has rows.
int ValueOf(const std::vector<int>& values, int row) { return values[static_cast<size_t>(row)]; }

// A list of a caller's integer: the integer is the row.
D CallerRowList(const char* title, std::vector<std::string> rows, int visible, int* value) {
  D d;
  d.Title = title;
  d.Rows = std::move(rows);
  d.Visible = visible;
  d.DragScroll = true;
  d.ReleaseOnDeactivate = true;
  // A null pointer gives -1, so the default row is selected and Apply writes nothing.
  d.Current = [value] { return value != nullptr ? *value : -1; };
  d.Apply = [value](int row) {
    // The row number itself is the stored value. Choosing the third row stores 2.
    if (value != nullptr) *value = row;
  };
  return d;
}

// A modeless-capable list on the main window that closes when it loses the activation.
D Both(D d) {
  d.CloseRule = true;
  // Both kinds of list can run without a modal loop and release themselves when they lose the
  // activation.
  d.ReleaseOnDeactivate = true;
  return d;
}

// A list only ever shown modally.
D ModalOnly(D d, P placement) {
  // With the close rule off, Ok and Cancel only set a modal result. Such lists are only shown with
  // ShowModal.
  d.CloseRule = false;
  d.ReleaseOnDeactivate = false;
  d.Placement = placement;
  return d;
}

// ---- Points: "More..." ----------------------------------------------------------------------

void PointsMore(TPickListFrm& list) {
  // Outside a modal run the list gives up the activation to the keypad and so releases
  // itself; the release waits until this handler has returned, and the list is not touched
  // after the keypad's run except to end its own modal run.
  if (!list.IsModal()) list.Release();
  // The keypad belongs to the main window while it exists, otherwise to the list.
  QWidget* owner = Main() != nullptr ? static_cast<QWidget*>(Main()) : static_cast<QWidget*>(&list);
  auto getter = []() -> double {
    TRange* channel = ActiveViewChannel();
    // The keypad shows the count of whichever channel is active when it reads, or 0 without one.
    return channel != nullptr ? channel->NPoints : 0.0;
  };
  // The count goes to the channel the keypad was opened for, not to another one that automation
  // made active meanwhile.
  const TRange* opened = ActiveViewChannel();
  // Serial 0 stands for no channel at open time. Non-finite input such as NaN or infinity is
  // dropped before conversion.
  auto setter = TWholeSetter{[serial = opened != nullptr ? opened->GetSerial() : 0](double x) {
    if (!std::isfinite(x)) return;
    // The new count is set only when the active channel still has the opened channel's serial.
    if (TRange* channel = ActiveViewChannel(); channel != nullptr && channel->GetSerial() == serial) {
      channel->SetPointCount(TruncSat(x));
    }
  }};
  {
    TDigitalKeyboardFrm keypad(owner, TranslateText("Points"), 0, 5, setter, getter);
    keypad.FollowBasis(WithinRange(
        [] {
          const TRange* channel = ActiveViewChannel();
          // Without a channel, the keypad limits fall back to 2 through TRange::MaxPoints.
          const auto [low, high] =
              channel != nullptr ? channel->PointCountRange() : std::make_pair(2, TRange::MaxPoints);
          return std::make_pair(double(low), double(high));
        },
        ForRecord([serial = opened != nullptr ? opened->GetSerial() : 0] {
          return ChannelLostText(serial, ActiveViewChannel());
        })));
    // The keypad runs in its own modal loop and is destroyed at the end of this block, before the
    // list is touched again.
    keypad.ShowModal();
  }
  // A count typed in the keypad is its own change, so the list ends as Cancel and applies no row.
  list.CancelAfterCommand();
}

// ---- Power ----------------------------------------------------------------------------------

void ApplyPower(int row) {
  if (ScannerModule == nullptr) return;
  TScannerModule& module = *ScannerModule;
  TScanner& scanner = module.GetScanner();
  // Changing the signal state stops the sweep, rebuilds the scan list and restarts it, in that
  // order.
  auto switchSignal = [&](bool off) {
    module.StopSweep();
    scanner.SetSignalOff(off);
    module.RebuildScanList();
    module.StartSweep(0);
  };
  // Row 2 only turns the signal off and leaves the power level as it was.
  if (row == 2) {
    switchSignal(true);
    return;
  }
  // For High or Low, a signal that is off is turned back on first, then row 1 selects low power.
  // For example, with the signal off, choosing Low restarts the sweep with the signal on and then
  // sets low power.
  if (scanner.GetSignalOff()) switchSignal(false);
  module.SetLowPower(row == 1);
}

int CurrentPower() {
  if (ScannerModule == nullptr) return -1;
  // The signal being off takes precedence over the attenuator, matching ApplyPower's row 2.
  if (ScannerModule->GetScanner().GetSignalOff()) return 2;
  return ScannerModule->Attenuator20dB ? 1 : 0;
}

// ---- Calibration kits -----------------------------------------------------------------------

void FillKits(D& d) {
  // Both columns are cleared first, so a refill replaces rows instead of adding to them. Without
  // the kit module the frame shows one blank row.
  d.Rows.clear();
  d.SecondColumn.clear();
  if (CalKitsModule == nullptr) return;
  const TCalKits& kits = CalKitsModule->GetKits();
  for (int i = 0; i < kits.GetCount(); ++i) {
    // The first column numbers kits from 1, and the second holds each kit's name.
    d.Rows.push_back(std::to_string(i + 1));
    d.SecondColumn.push_back(kits.GetItem(i)->Name);
  }
}

void EditKit(TPickListFrm& list) {
  TMainFrm* main = Main();
  if (main == nullptr) return;
  // The kit dialog opens on the row selected now, and that row is selected again afterwards.
  const int kit = list.GetSelectedIndex();
  list.SetVisible(false);
  // The list is hidden during the kit dialog and shown again after it, also when the dialog
  // throws, before the error is passed on.
  auto back = [&list] {
    list.SetVisible(true);
    list.BringToFront();
    list.Repaint();
  };
  try {
    main->OpenDialog(*main, "TCalKitFrm", true, kit);
  } catch (...) {
    back();
    throw;
  }
  back();
  // Names may have changed; the kit the user chose stays chosen, edited or not: Ok in the list
  // is what puts it in use.
  list.FillList();
  // SelectRow clamps, so a kit list that has become shorter still selects a valid row.
  list.SelectRow(kit);
}

// ---- Marker number --------------------------------------------------------------------------

int MarkerRow(double g) {
  // Returns -1 for non-finite values and for truncated values outside 0 to 15.
  if (!std::isfinite(g)) return -1;
  const double t = std::trunc(g);
  if (t < 0 || t > 15) return -1;
  const int tag = static_cast<int>(t);
  // Tag 15 is the reference marker in row 0, and tags 0 to 14 take rows 1 to 15. For example, 2.9
  // truncates to 2 and gives row 3, while 16 gives -1.
  return tag == 15 ? 0 : tag + 1;
}

}  // namespace

// ===== Channel, instrument and file lists ====================================================

TPointsListFrm::TPointsListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        // The table is static, so Current and Apply, which outlive this lambda, can read it.
        static const std::vector<int> values{16001, 10001, 1601, 801, 401, 201, 101};
        D d;
        d.Title = TranslationKey("Points");
        for (int v : values) d.Rows.push_back(std::to_string(v));
        d.Visible = 7;
        d.DefaultRow = 5;  // "201"
        d.DragScroll = true;
        d.Current = [] {
          TRange* channel = ActiveViewChannel();
          // A count that is not in the table, for example 500 set through "More...", selects the
          // default row.
          return channel != nullptr ? RowOf(values, channel->NPoints) : -1;
        };
        d.Apply = [](int row) {
          if (TRange* channel = ActiveViewChannel()) channel->SetPointCount(ValueOf(values, row));
        };
        d.Command = TranslationKey("More...");
        d.CommandAction = PointsMore;
        return Both(std::move(d));
      }()) {
  SetName("PointsListFrm");
}

TIFBWListFrm::TIFBWListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        static const std::vector<int> values{30000, 10000, 3000, 1000, 300, 100};
        D d;
        d.Title = TranslationKey("IFBW");
        // The units are translated but the numbers are not. The table holds the matching raw
        // values, 30000 for "30 kHz".
        const std::string kHz = TranslateText("kHz");
        const std::string Hz = TranslateText("Hz");
        d.Rows = {"30 " + kHz, "10 " + kHz, "3 " + kHz, "1 " + kHz, "300 " + Hz, "100 " + Hz};
        d.Visible = 6;
        d.Current = [] {
          TRange* channel = ActiveViewChannel();
          return channel != nullptr ? RowOf(values, channel->CommonIFBW) : -1;
        };
        d.Apply = [](int row) {
          if (TRange* channel = ActiveViewChannel()) channel->SetIFBW(ValueOf(values, row));
        };
        return Both(std::move(d));
      }()) {
  SetName("IFBWListFrm");
}

TSweepTypeListFrm::TSweepTypeListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        // The rows map to the stored modes 0, 1 and 4, so "Segment" reads and writes 4.
        static const std::vector<int> values{0, 1, 4};
        D d;
        d.Title = TranslationKey("Sweep Type");
        d.Rows = Translated({TranslationKey("Lin"), TranslationKey("Log"), TranslationKey("Segment")});
        d.Visible = 3;
        d.Current = [] {
          TRange* channel = ActiveViewChannel();
          return channel != nullptr ? RowOf(values, channel->SweepMode) : -1;
        };
        d.Apply = [](int row) {
          if (TRange* channel = ActiveViewChannel()) channel->SetSweepType(ValueOf(values, row));
        };
        return Both(std::move(d));
      }()) {
  SetName("SweepTypeListFrm");
}

TPowerModeListFrm::TPowerModeListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Power");
        d.Rows = Translated({TranslationKey("High"), TranslationKey("Low"), TranslationKey("RF Off")});
        d.Visible = 3;
        // CurrentPower and ApplyPower use the same row order: High, Low, RF Off.
        d.Current = CurrentPower;
        d.Apply = ApplyPower;
        return Both(std::move(d));
      }()) {
  SetName("PowerModeListFrm");
}

TTriggerListFrm::TTriggerListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Trigger Mode");
        d.Rows = Translated({TranslationKey("Hold"), TranslationKey("Single"), TranslationKey("Continuous")});
        d.Visible = 3;
        // The stored trigger mode is the row itself.
        d.Current = [] { return ScannerModule != nullptr ? ScannerModule->TriggerMode : -1; };
        d.Apply = [](int row) {
          if (ScannerModule != nullptr) ScannerModule->SetTriggerMode(row);
        };
        return ModalOnly(std::move(d), P::Owner);
      }()) {
  SetName("TriggerListFrm");
}

TTriggerSourceListFrm::TTriggerSourceListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Trigger Source");
        d.Rows = Translated({TranslationKey("Internal"), TranslationKey("External"), TranslationKey("Bus")});
        d.Visible = 3;
        d.Current = [] { return ScannerModule != nullptr ? ScannerModule->TriggerSource : -1; };
        d.Apply = [](int row) {
          if (ScannerModule != nullptr) ScannerModule->SetTriggerSource(row);
        };
        return ModalOnly(std::move(d), P::Owner);
      }()) {
  SetName("TriggerSourceListFrm");
}

TClockSourceListFrm::TClockSourceListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Reference Source");
        d.Rows = Translated({TranslationKey("Internal"), TranslationKey("External")});
        d.Visible = 2;
        d.Current = [] { return ScannerModule != nullptr ? ScannerModule->ClockSource : -1; };
        d.Apply = [](int row) {
          if (ScannerModule != nullptr) ScannerModule->SetClockSource(row);
        };
        return ModalOnly(std::move(d), P::Owner);
      }()) {
  SetName("ClockSourceListFrm");
}

TMeasModeListFrm::TMeasModeListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        // The stored modes follow the row order S11, Abs. A, Abs. B, Abs. R, Power, so "Abs. R" is
        // 6 and "Power" is 4.
        static const std::vector<int> values{0, 2, 3, 6, 4};
        D d;
        d.Title = TranslationKey("Measure Mode");
        d.Rows = {"S11", "Abs. A", "Abs. B", "Abs. R", "Power"};
        d.Visible = 5;
        d.Placement = P::Owner;
        d.Current = [] {
          TMeasurement* trace = ActiveTrace();
          return trace != nullptr ? RowOf(values, trace->MeasMode) : -1;
        };
        d.Apply = [](int row) {
          if (TMeasurement* trace = ActiveTrace()) trace->SetMeasMode(ValueOf(values, row));
        };
        // This list closes itself but is not released when it loses the activation, and it is
        // placed on its owner.
        d.CloseRule = true;
        d.ReleaseOnDeactivate = false;
        return d;
      }()) {
  SetName("MeasModeListFrm");
}

TPowerMeterListFrm::TPowerMeterListFrm(QWidget* owner, int* model)
    : TPickListFrm(owner, [model] {
        // The table is reversed: row 0 stores 1 and row 1 stores 0.
        static const std::vector<int> values{1, 0};
        D d;
        d.Title = TranslationKey("Power Meter Type");
        d.Rows = {"R&&S NRVS", "R&&S NRP-Z"};
        d.Visible = 3;
        d.Current = [model] { return model != nullptr ? RowOf(values, *model) : -1; };
        d.Apply = [model](int row) {
          if (model != nullptr) *model = ValueOf(values, row);
        };
        return Both(std::move(d));
      }()) {
  SetName("PowerMeterListFrm");
}

TSaveTypeListFrm::TSaveTypeListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Save Type");
        d.Rows = Translated({TranslationKey("State"), TranslationKey("State and Cal"),
                             TranslationKey("State and Trace"), TranslationKey("All")});
        d.Visible = 4;
        // Uses the ListGrid layout, whose rows and buttons are placed on the shared button grid.
        d.Form = D::Layout::ListGrid;
        d.Current = [] { return Main() != nullptr ? Main()->SaveType : -1; };
        d.Apply = [](int row) {
          if (TMainFrm* main = Main()) main->SetSaveType(row);
        };
        return ModalOnly(std::move(d), P::Owner);
      }()) {
  SetName("SaveTypeListFrm");
}

TPrintColorListFrm::TPrintColorListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Print Color");
        d.Rows = Translated({TranslationKey("Color"), TranslationKey("Gray Scale"), TranslationKey("Black && White")});
        d.Visible = 3;
        // Without key handling, Enter and Escape are left alone, and the owner is not refocused on
        // destruction.
        d.KeyHandling = false;
        d.RefocusOwner = false;
        d.Current = [] { return Main() != nullptr ? Main()->PrintColor : -1; };
        d.Apply = [](int row) {
          // The print colour is written as a field, not through a setter.
          if (TMainFrm* main = Main()) main->PrintColor = row;
        };
        return Both(std::move(d));
      }()) {
  SetName("PrintColorListFrm");
}

TTouchStoneListFrm::TTouchStoneListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Touchstone Format");
        d.Rows = Translated(
            {TranslationKey("Real-Imaginary"), TranslationKey("Magnitude-Angle"), TranslationKey("dB-Angle")});
        d.Visible = 3;
        d.Current = [] { return Main() != nullptr ? Main()->TouchFormat : -1; };
        d.Apply = [](int row) {
          if (TMainFrm* main = Main()) main->SetTouchFormat(row);
        };
        return ModalOnly(std::move(d), P::MainForm);
      }()) {
  SetName("TouchStoneListFrm");
}

TLoadTouchstoneToFrm::TLoadTouchstoneToFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Recall To");
        d.Rows = Translated({TranslationKey("Active Trace Memory"), TranslationKey("All Traces Memory"),
                             TranslationKey("S-Parameters")});
        d.Visible = 3;
        d.KeyHandling = false;
        d.RefocusOwner = false;
        d.Current = [] { return Main() != nullptr ? Main()->TouchstoneRecallTo : -1; };
        d.Apply = [](int row) {
          if (TMainFrm* main = Main()) main->TouchstoneRecallTo = row;
        };
        return ModalOnly(std::move(d), P::MainForm);
      }()) {
  SetName("LoadTouchstoneToFrm");
}

TCalKitListFrm::TCalKitListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Calibration Kits");
        d.Visible = 5;
        d.Form = D::Layout::CalKits;
        // One empty entry only makes the grid two columns at construction. FillKits replaces it
        // before the cells are written.
        d.SecondColumn = {""};  // two columns
        d.Refill = FillKits;
        d.Thumb = true;
        d.DragScroll = true;
        // The current kit is the module's selected index. Edits made through "Edit Cal Kit" do not
        // change it, and only Ok calls SelectKit.
        d.Current = [] { return CalKitsModule != nullptr ? CalKitsModule->GetKits().GetSelectedIndex() : -1; };
        d.Apply = [](int row) {
          if (CalKitsModule != nullptr) CalKitsModule->GetKits().SelectKit(row);
        };
        d.Command = TranslationKey("Edit Cal Kit");
        d.CommandAction = EditKit;
        return ModalOnly(std::move(d), P::MainForm);
      }()) {
  SetName("CalKitListFrm");
}

TStateListFrm::TStateListFrm(QWidget* owner, int* state)
    : TPickListFrm(owner, CallerRowList(TranslationKey("Type"),
                                        Translated({TranslationKey("Short All Ports"), TranslationKey("Open All Ports"),
                                                    TranslationKey("Load All Ports"), TranslationKey("Thru A-B"),
                                                    TranslationKey("Short All Load A"),
                                                    TranslationKey("Short All Load B"),
                                                    TranslationKey("Attenuator A-B"),
                                                    TranslationKey("Load 2 All Ports"),
                                                    TranslationKey("Open 2 All Ports")}),
                                        7, state)) {
  SetName("StateListFrm");
}

TCharTypeFrm::TCharTypeFrm(QWidget* owner, int* characterization)
    : TPickListFrm(owner, [characterization] {
        D d = CallerRowList(TranslationKey("Characterization"),
                            Translated({TranslationKey("Factory"), TranslationKey("User 1"), TranslationKey("User 2"),
                                        TranslationKey("User 3")}),
                            4, characterization);
        // This caller-row list does not drag scroll and is only shown modally on its owner.
        d.DragScroll = false;
        return ModalOnly(std::move(d), P::Owner);
      }()) {
  SetName("CharTypeFrm");
}

TOrientListFrm::TOrientListFrm(QWidget* owner, int* orientation)
    : TPickListFrm(owner, CallerRowList(TranslationKey("Orientation"),
                                        Translated({TranslationKey("AUTO"), TranslationKey("Port A"),
                                                    TranslationKey("Port B")}),
                                        3, orientation)) {
  SetName("OrientListFrm");
}

// ===== Trace, marker and analysis lists ======================================================

TMeasureListFrm::TMeasureListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        // Ten rows show seven at a time, with the thumb beside the list. Each row maps to the
        // trace format at the same table position.
        static const std::vector<int> values{4, 16, 17, 11, 18, 19, 1, 2, 3, 7};
        D d;
        d.Title = TranslationKey("Measurement");
        d.Rows = Translated({TranslationKey("SWR"), TranslationKey("Return Loss"), TranslationKey("Cable Loss"),
                             TranslationKey("Smith Chart"), TranslationKey("DTF SWR"),
                             TranslationKey("DTF Return Loss"), TranslationKey("Phase"),
                             TranslationKey("Expand Phase"), TranslationKey("Group Delay"),
                             TranslationKey("Lin Magnitude")});
        d.Visible = 7;
        d.Thumb = true;
        d.DragScroll = true;
        d.Current = [] {
          TMeasurement* trace = ActiveTrace();
          return trace != nullptr ? RowOf(values, trace->TraceFormat) : -1;
        };
        d.Apply = [](int row) {
          if (TMeasurement* trace = ActiveTrace()) trace->SetFormat(ValueOf(values, row));
        };
        return Both(std::move(d));
      }()) {
  SetName("MeasureListFrm");
}

TDataMathListFrm::TDataMathListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        // "OFF" is row 0 but stores 4, and the four math operations store 0 to 3.
        static const std::vector<int> values{4, 0, 1, 2, 3};
        D d;
        d.Title = TranslationKey("Data Math");
        d.Rows = Translated({TranslationKey("OFF"), TranslationKey("Data / Mem"), TranslationKey("Data * Mem"),
                             TranslationKey("Data - Mem"), TranslationKey("Data + Mem")});
        d.Visible = 5;
        d.Current = [] {
          TMeasurement* trace = ActiveTrace();
          return trace != nullptr ? RowOf(values, trace->DataMath) : -1;
        };
        d.Apply = [](int row) {
          if (TMeasurement* trace = ActiveTrace()) trace->SetDataMath(ValueOf(values, row));
        };
        return Both(std::move(d));
      }()) {
  SetName("DataMathListFrm");
}

TConversionListFrm::TConversionListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Conversion");
        d.Rows = Translated({TranslationKey("Impedance Z"), TranslationKey("Admittance Y"),
                             TranslationKey("Inverse 1/S"), TranslationKey("Conjugation")});
        d.Visible = 4;
        d.Current = [] {
          TMeasurement* trace = ActiveTrace();
          // The conversion type is stored as the row itself.
          return trace != nullptr ? trace->ConversionType : -1;
        };
        d.Apply = [](int row) {
          if (TMeasurement* trace = ActiveTrace()) trace->SetConversionType(row);
        };
        return ModalOnly(std::move(d), P::MainForm);
      }()) {
  SetName("ConversionListFrm");
}

TMarkerNumListFrm::TMarkerNumListFrm(QWidget* owner, std::function<void(double)> setter,
                                     std::function<double()> getter)
    : TPickListFrm(owner, [&setter, &getter] {
        D d;
        d.Title = TranslationKey("Marker");
        d.Rows.push_back(TranslateText("Reference Marker"));
        const std::string marker = TranslateText("Marker");
        for (int i = 1; i <= 15; ++i) d.Rows.push_back(marker + " " + std::to_string(i));
        d.Visible = 4;
        d.Thumb = true;
        d.DragScroll = true;
        // The getter is read once, now.
        const int row = getter ? MarkerRow(getter()) : -1;
        // The row is fixed at construction and is not read again when the list refills.
        d.Current = [row] { return row; };
        d.Apply = [setter = std::move(setter)](int r) {
          // The inverse of MarkerRow: row 0 gives 15 and row r gives r - 1. For example, row 3
          // passes 2.0.
          if (setter) setter(r == 0 ? 15.0 : static_cast<double>(r - 1));
        };
        return ModalOnly(std::move(d), P::MainForm);
      }()) {
  SetName("MarkerNumListFrm");
}

TPeakPolarityListFrm::TPeakPolarityListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Peak Polarity");
        d.Rows = Translated({TranslationKey("Positive"), TranslationKey("Negative"), TranslationKey("Both")});
        d.Visible = 3;
        d.Current = [] {
          TMarker* marker = ActiveTraceMarker();
          // The peak polarity and the target transition below are stored as rows of the same
          // three-row order.
          return marker != nullptr ? marker->PeakPolarity : -1;
        };
        d.Apply = [](int row) {
          if (TMarker* marker = ActiveTraceMarker()) marker->SetPeakPolarity(row);
        };
        return Both(std::move(d));
      }()) {
  SetName("PeakPolarityListFrm");
}

TTargetTransitionFrm::TTargetTransitionFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Target Transition");
        d.Rows = Translated({TranslationKey("Positive"), TranslationKey("Negative"), TranslationKey("Both")});
        d.Visible = 3;
        d.Current = [] {
          TMarker* marker = ActiveTraceMarker();
          return marker != nullptr ? marker->TargetTrans : -1;
        };
        d.Apply = [](int row) {
          if (TMarker* marker = ActiveTraceMarker()) marker->SetTargetTransition(row);
        };
        return Both(std::move(d));
      }()) {
  SetName("TargetTransitionFrm");
}

TAllignListFrm::TAllignListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Allign");
        d.Rows = Translated({TranslationKey("Vertical"), TranslationKey("Horizontal"), TranslationKey("OFF")});
        d.Visible = 3;
        d.Current = [] {
          TRangeView* view = ActiveView();
          // The alignment belongs to the view, not to a trace.
          return view != nullptr ? view->MarkerAlign : -1;
        };
        d.Apply = [](int row) {
          if (TRangeView* view = ActiveView()) view->SetMarkerAlign(row);
        };
        return Both(std::move(d));
      }()) {
  SetName("AllignListFrm");
}

TLimitListFrm::TLimitListFrm(QWidget* owner, int* limitType)
    : TPickListFrm(owner, CallerRowList(TranslationKey("Type"),
                                        Translated({TranslationKey("OFF"), TranslationKey("Min"), TranslationKey("Max")}),
                                        3, limitType)) {
  SetName("LimitListFrm");
}

TRippleListFrm::TRippleListFrm(QWidget* owner, int* rippleType)
    : TPickListFrm(owner, CallerRowList(TranslationKey("Type"), Translated({TranslationKey("OFF"), TranslationKey("ON")}),
                                        2, rippleType)) {
  SetName("RippleListFrm");
}

TMethodListFrm::TMethodListFrm(QWidget* owner, int* method)
    : TPickListFrm(owner, CallerRowList(TranslationKey("Method"),
                                        Translated({TranslationKey("Current Span"), TranslationKey("User Span"),
                                                    TranslationKey("Active Marker")}),
                                        3, method)) {
  SetName("MethodListFrm");
}

TGatingTypeFrm::TGatingTypeFrm(QWidget* owner, int* gatingType)
    : TPickListFrm(owner, CallerRowList(TranslationKey("Type"),
                                        Translated({TranslationKey("BandPass"), TranslationKey("Notch")}), 2,
                                        gatingType)) {
  SetName("GatingTypeFrm");
}

TGatingShapeFrm::TGatingShapeFrm(QWidget* owner, int* gatingShape)
    : TPickListFrm(owner, CallerRowList(TranslationKey("Shape"),
                                        Translated({TranslationKey("Minimum"), TranslationKey("Normal"),
                                                    TranslationKey("Wide"), TranslationKey("Maximum")}),
                                        4, gatingShape)) {
  SetName("GatingShapeFrm");
}

TDTFWindowListFrm::TDTFWindowListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("Kaiser Window");
        d.Rows = Translated({TranslationKey("Minimum"), TranslationKey("Normal"), TranslationKey("Maximum")});
        d.Visible = 3;
        d.Current = [] {
          TMeasurement* trace = ActiveTrace();
          // The window is read through the active trace's channel but written through the active
          // view.
          return trace != nullptr ? GetChannelTransformWindow(*trace) : -1;
        };
        d.Apply = [](int row) {
          if (TRangeView* view = ActiveView()) view->SetTransformWindow(row);
        };
        return Both(std::move(d));
      }()) {
  SetName("DTFWindowListFrm");
}

TMetricListFrm::TMetricListFrm(QWidget* owner)
    : TPickListFrm(owner, [] {
        D d;
        d.Title = TranslationKey("DTF Unit");
        d.Rows = Translated({TranslationKey("Time, ns"), TranslationKey("Metric, m"), TranslationKey("Imperial, ft")});
        d.Visible = 3;
        d.Current = [] { return ScannerModule != nullptr ? ScannerModule->MetricSystem : -1; };
        d.Apply = [](int row) {
          // Markers keep their chart positions across the unit change.
          SetDistanceUnitsKeepingMarkers(row);
        };
        return ModalOnly(std::move(d), P::MainForm);
      }()) {
  SetName("MetricListFrm");
}

namespace {

// Every marker of every channel window, the reference markers included, in one fixed order:
// window 0..3 (shown or not), trace, marker.
template <class F>
void ForEachMarker(TMainFrm& main, F&& f) {
  // Every view slot is walked, shown or not, and slots without a view or a measurement list are
  // skipped.
  for (int i = 0; i < TMainFrm::kViewCount; ++i) {
    TRangeView* view = main.GetView(i);
    if (view == nullptr || view->Measurements == nullptr) continue;
    const TMeasureList& traces = *view->Measurements;
    for (int t = 0; t < traces.GetCount(); ++t) {
      TMeasurement* trace = traces.GetMeasurement(t);
      if (trace == nullptr || trace->Markers == nullptr) continue;
      const TMarkerList& markers = *trace->Markers;
      // The fixed order is what lets SetDistanceUnitsKeepingMarkers match markers before and after
      // the change.
      for (int k = 0; k < markers.GetCount(); ++k) f(*trace, *markers.GetMarker(k));
    }
  }
}

}  // namespace

void SetDistanceUnitsKeepingMarkers(int unit) {
  if (ScannerModule == nullptr) return;
  TMainFrm* main = Main();
  // The unit's change event already lets the traces place their markers by their arguments,
  // which are numbers of the old unit; the chart positions are taken before it.
  std::vector<std::pair<TMarker*, double>> places;
  // Each marker's chart position is recorded in walk order before the unit changes.
  if (main != nullptr) ForEachMarker(*main, [&](TMeasurement&, TMarker& m) { places.push_back({&m, m.RelativeX}); });
  ScannerModule->SetDistanceUnits(unit);
  // If the main window shut down during the change, no marker is touched.
  if (main == nullptr || Main() == nullptr) return;
  size_t next = 0;
  ForEachMarker(*main, [&](TMeasurement& trace, TMarker& m) {
    // A marker that the event made or removed breaks the order: those are left as they are.
    if (next >= places.size() || places[next].first != &m) {
      // Once one marker does not match, no later one is restored. For example, with recorded
      // markers A, B and C, if B was removed, A is restored and C is left as it is.
      next = places.size();
      return;
    }
    // The argument is recomputed from the recorded chart position, so the marker stays where it
    // was shown.
    m.SetArgument(trace.GetStimulusAtPosition(places[next++].second));
  });
  for (int i = 0; i < TMainFrm::kViewCount; ++i) {
    TRangeView* view = main->GetView(i);
    // Only visible views are asked to redraw.
    if (view != nullptr && view->Visible()) view->RequestRedraw();
  }
}
