// The main window's channel layout and the dispatch of its two soft-key columns: which of the
// four channel windows show, where they sit on the graph area, which one is active, and what
// each soft key opens.
#include <QPointer>
#include <algorithm>
#include <map>

#include "display/RangeView.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "model/RunMode.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/MessageBox.h"
#include "ui/Panel.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"

// When set, every OpenDialog call goes to this opener with the main window, class and modality,
// and the registered table is not consulted.
TMainFrm::TDialogOpener TMainFrm::DialogOpener;
int TMainFrm::ScpiPortInUse = 0;
std::function<std::string()> TMainFrm::SettingsNotRead;

// Maps a layout code to the number of channel windows it has room for. 0 and any unknown code give
// 1, 1 and 2 give 2, 3 and 4 give 3, and 5 gives 4. These counts match the rectangles
// CalcViewRects fills for each code.
int TMainFrm::LayoutChannelCount(int layout) {
  switch (layout) {
    case 1:
    case 2: return 2;
    case 3:
    case 4: return 3;
    case 5: return 4;
    default: return 1;
  }
}

void TMainFrm::SetChannelLayout(int layout) {
  if (ShutDownDone) return;
  // Out-of-range codes are clamped, so 9 becomes the last layout and -1 becomes 0.
  ChannelLayout = std::clamp(layout, 0, kLayoutCount - 1);
  // A layout with room for fewer windows than are shown goes through SetChannelCount, which also
  // hides the extra windows and moves the active one. Otherwise only the placement changes.
  if (GetLayoutChannelCount() < ChannelCount) {
    SetChannelCount(GetLayoutChannelCount());
  } else {
    ArrangeViews();
  }
}

void TMainFrm::ChangeLayout(int layout, int count) {
  // Held across both calls so that the scan-list builds they ask for come together as one.
  const TScannerModule::TScanListBatch lists(ScannerModule);
  SetChannelLayout(layout);
  SetChannelCount(count);
}

void TMainFrm::SetChannelCount(int count) {
  if (ShutDownDone) return;
  // 1., 2.
  // Making another window active while maximised comes back here: one build of the lists.
  const TScannerModule::TScanListBatch lists(ScannerModule);
  // Clamped to 1 up to the layout's room. For example, 4 under layout 3 gives 3, and 0 gives 1.
  const int n = std::clamp(count, 1, GetLayoutChannelCount());
  ChannelCount = n;
  // The active window must be a shown one, so lowering the count from 3 to 1 with window 2 active
  // makes window 1 active. ChannelCount is already n, so the nested SetChannelCount that
  // SetActiveView makes when maximised does not come back here.
  if (ActiveViewIndex > n - 1) SetActiveView(n - 1);
  // 3. The scan list must not change under a running sweep.
  const bool restart = ScannerModule != nullptr && ScannerModule->TriggerMode != TScannerModule::Hold;
  if (restart) ScannerModule->StopSweep();
  // 4. Shown windows' channels are swept; hidden ones keep their settings and rest.
  for (int i = 0; i < kViewCount; ++i) {
    TRangeView* view = Views[static_cast<size_t>(i)];
    if (view == nullptr) continue;
    // When maximised, only the active window shows, whatever the count. Otherwise windows 0 to n-1
    // show.
    const bool shown = ViewMaximized ? i == ActiveViewIndex : i < n;
    if (shown) {
      view->SetVisible(true);
      view->SetColor(i == ActiveViewIndex ? kActiveViewColor : kInactiveViewColor);
    } else {
      view->SetVisible(false);
    }
    // A window's channel sends change notices only while the window is shown.
    if (view->Range != nullptr) view->Range->SetChangeNotify(shown);
  }
  // 5. to 7.
  ArrangeViews();
  if (ScannerModule != nullptr) {
    // The list is rebuilt after visibility is settled, so it follows the shown channels. The sweep
    // restarts from 0 only if it was stopped above.
    ScannerModule->RebuildScanList();
    if (restart) ScannerModule->StartSweep(0);
  }
}

void TMainFrm::SetActiveView(int index) {
  if (ShutDownDone) return;
  // The upper bound never drops below 0, so the clamp stays valid if ChannelCount is 0.
  ActiveViewIndex = std::clamp(index, 0, std::max(ChannelCount - 1, 0));
  // While maximised, a new active window means a different shown window, so visibility and
  // placement are redone.
  if (ViewMaximized) SetChannelCount(ChannelCount);
  for (int i = 0; i < kViewCount; ++i) {
    TRangeView* view = Views[static_cast<size_t>(i)];
    // Hidden windows keep their old colour; SetChannelCount colours a window again when it shows.
    if (view == nullptr || !view->Visible()) continue;
    view->SetColor(i == ActiveViewIndex ? kActiveViewColor : kInactiveViewColor);
    view->RequestRedraw();
  }
  FireActiveViewChanged();
}

void TMainFrm::SetViewMaximized(bool on) {
  // Returning on no change avoids a needless stop and restart of the sweep in SetChannelCount.
  if (ShutDownDone || on == ViewMaximized) return;
  ViewMaximized = on;
  SetChannelCount(ChannelCount);
}

void TMainFrm::ArrangeViews() {
  if (ShutDownDone) return;
  std::array<ui::Rect, kViewCount> rects{};
  // Placing the windows must not come back here through the area's own resize.
  const bool hooked = GraphAreaResizeHooked;
  GraphAreaResizeHooked = false;
  CalcViewRects(ChannelLayout, rects, plGraphArea->ClientRect());
  for (int i = 0; i < kViewCount; ++i) {
    TRangeView* view = Views[static_cast<size_t>(i)];
    if (view == nullptr) continue;
    // Only shown windows are given bounds; hidden ones keep their last bounds, and their slots in
    // rects stay default.
    const bool placed = ViewMaximized ? i == ActiveViewIndex : i < ChannelCount;
    if (placed) view->SetBoundsRect(rects[static_cast<size_t>(i)]);
  }
  GraphAreaResizeHooked = hooked;
}

// w and h are half the area's width and height. For example, with an area of 0,0,800,600 under
// layout 3, window 0 gets 0,0,800,300, window 1 gets 0,300,400,600 and window 2 gets
// 400,300,800,600. Layout 1 stacks two halves, layout 2 puts them side by side, layout 4 is layout
// 3 turned sideways, and layout 5 gives four quarters.
void TMainFrm::CalcViewRects(int layout, std::array<ui::Rect, kViewCount>& rects, const ui::Rect& area) const {
  const ui::Rect r = area;
  const int w = r.Width() / 2;
  const int h = r.Height() / 2;
  if (ViewMaximized) {
    // Only the active slot is filled, with the whole area. An index outside the slots leaves every
    // slot empty.
    if (ActiveViewIndex >= 0 && ActiveViewIndex < kViewCount) rects[static_cast<size_t>(ActiveViewIndex)] = r;
    return;
  }
  switch (layout) {
    case 0: rects[0] = r; break;
    case 1:
      rects[0] = ui::Rect(r.Left, r.Top, r.Right, h);
      rects[1] = ui::Rect(r.Left, h, r.Right, r.Bottom);
      break;
    case 2:
      rects[0] = ui::Rect(r.Left, r.Top, w, r.Bottom);
      rects[1] = ui::Rect(w, r.Top, r.Right, r.Bottom);
      break;
    case 3:
      rects[0] = ui::Rect(r.Left, r.Top, r.Right, h);
      rects[1] = ui::Rect(r.Left, h, w, r.Bottom);
      rects[2] = ui::Rect(w, h, r.Right, r.Bottom);
      break;
    case 4:
      rects[0] = ui::Rect(r.Left, r.Top, w, r.Bottom);
      rects[1] = ui::Rect(w, r.Top, r.Right, h);
      rects[2] = ui::Rect(w, h, r.Right, r.Bottom);
      break;
    case 5:
      rects[0] = ui::Rect(r.Left, r.Top, w, h);
      rects[1] = ui::Rect(w, r.Top, r.Right, h);
      rects[2] = ui::Rect(r.Left, h, w, r.Bottom);
      rects[3] = ui::Rect(w, h, r.Right, r.Bottom);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Soft keys

namespace {
std::map<std::string, TMainFrm::TDialogFactoryOpener>& DialogTable() {
  // A function-local static is built on first use, so registrations made from other static
  // initialisers find it already there.
  static std::map<std::string, TMainFrm::TDialogFactoryOpener> table;
  return table;
}
}  // namespace

void TMainFrm::RegisterDialog(const std::string& dialogClass, TDialogFactoryOpener opener) {
  // An empty opener removes the class's entry; registering a class again replaces its earlier
  // opener.
  if (opener) {
    DialogTable()[dialogClass] = std::move(opener);
  } else {
    DialogTable().erase(dialogClass);
  }
}

bool TMainFrm::IsDialogRegistered(const std::string& dialogClass) {
  return DialogTable().count(dialogClass) != 0;
}

int TMainFrm::OpenDialog(const std::string& dialogClass, bool modal) {
  // Opens the dialog with the main window as owner and -1 as the argument.
  return OpenDialog(*this, dialogClass, modal, -1);
}

int TMainFrm::OpenDialog(ui::Form& owner, const std::string& dialogClass, bool modal, int arg) {
  // An installed DialogOpener takes precedence and gets neither owner nor arg.
  if (DialogOpener) return DialogOpener(*this, dialogClass, modal);
  const auto it = DialogTable().find(dialogClass);
  if (it != DialogTable().end()) {
    // A copy: the opener may register or remove dialogs while it runs.
    const TDialogFactoryOpener opener = it->second;
    return opener(owner, modal, arg);
  }
  // The dialogs join the program one by one; until then the key says so.
  ui::MessageBox::Get().Show(TranslateText("Not available yet"));
  // Returns 0 when nothing was opened.
  return 0;
}

void TMainFrm::LeftPanelClick(int index) {
  if (ShutDownDone) return;
  switch (index) {
    case -1: LayoutForm(); break;
    // The measurement list is the only dialog opened modeless from this column.
    case TLeftPanel::kMeasurement: OpenDialog("TMeasureListFrm", false); break;
    case TLeftPanel::kCalibration: OpenDialog("TCalibrationFrm", true); break;
    case TLeftPanel::kAverage: OpenDialog("TAveragingFrm", true); break;
    case TLeftPanel::kMarker: OpenDialog("TMarkerListFrm", true); break;
    case TLeftPanel::kAnalysis: OpenDialog("TAnalysisFrm", true); break;
    case TLeftPanel::kFiles: OpenDialog("TSaveRecallFrm", true); break;
    case TLeftPanel::kPrint: OpenDialog("TPrintFrm", true); break;
    default: break;
  }
  // A dialog may have closed the program meanwhile.
  if (!ShutDownDone) LeftPanel->Redraw();
}

void TMainFrm::RightPanelClick(int index) {
  if (ShutDownDone) return;
  switch (index) {
    case -1: LayoutForm(); break;
    case TRightPanel::kStimulus: OpenDialog("TStimulusFrm", true); break;
    case TRightPanel::kScale: OpenDialog("TMeasViewFrm", true); break;
    case TRightPanel::kChannels: OpenDialog("TChannelListFrm", true); break;
    case TRightPanel::kTrace: OpenDialog("TTraceListFrm", true); break;
    case TRightPanel::kDtfSettings: OpenDialog("TDTFSettingsFrm", true); break;
    case TRightPanel::kSystem:
      // The system dialog's kAbortResult closes the main window.
      if (OpenDialog("TSystem30Frm", true) == kAbortResult) Close();
      break;
    case TRightPanel::kRunStandby: ToggleRunStandby(); break;
    case TRightPanel::kService:
      // The service dialog takes precedence over the factory one; with neither mode on, the key
      // does nothing.
      if (IsServiceEnabled()) {
        OpenDialog("TServiceFrm", true);
      } else if (IsFactoryMode()) {
        OpenDialog("TFactoryFrm", true);
      }
      break;
    default: break;
  }
  // The redraw is skipped if a dialog shut the program down meanwhile.
  if (!ShutDownDone) RightPanel->Redraw();
}

void TMainFrm::ToggleRunStandby() {
  if (ShutDownDone || ScannerModule == nullptr) return;
  TScanner& scanner = ScannerModule->GetScanner();
  if (scanner.GetStandby()) {
    // The sweep starts once the instrument is out of standby, half a second on.
    QPointer<TMainFrm> self(this);
    scanner.SetStandby(false, [self] {
      if (!self || self->ShutDownDone || ScannerModule == nullptr) return;
      // In Hold, the mode is switched to Single instead of starting a sweep directly.
      if (ScannerModule->TriggerMode == TScannerModule::Hold) {
        ScannerModule->SetTriggerMode(TScannerModule::Single);
      } else {
        ScannerModule->StartSweep(0);
      }
    });
  } else {
    // The sweep is stopped before the instrument enters standby.
    ScannerModule->StopSweep();
    scanner.SetStandby(true);
  }
}
