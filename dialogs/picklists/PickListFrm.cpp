/*
 * Runs one pick list from a descriptor. The constructor builds the grid, the optional drag
 * scroller, scroll thumb and command button, and Cancel and Ok, then fills the rows and places the
 * controls. FillList calls Refill, writes the cells and selects the current value's row.
 * ArrangeControls computes the geometry from the display look for one of three layouts. Ok, double
 * click and Enter go through btApplyMouseDown, and Cancel and Escape go through btCancelMouseDown.
 * Both set closed_ first, so later input is ignored and Apply runs at most once. Close then either
 * releases the form under the close rule or sets the modal result.
 */
#include "dialogs/picklists/PickListFrm.h"

#include <algorithm>
#include <utility>

#include "display/ViewProperties.h"
#include "model/Services.h"
#include "ui/Keys.h"
#include "ui/Shape.h"
#include "widgets/DialogSkin.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"

namespace {

// Every layout and thumb computation needs the display look. A missing look aborts with an error
// instead of dereferencing null.
TViewProperties& Look() {
  if (ViewProperties == nullptr) throw AbortWith("The display look has not been created", {});
  return *ViewProperties;
}

}  // namespace

TPickListFrm::TPickListFrm(QWidget* owner, TPickListDescriptor descriptor)
    : TTouchForm(owner, descriptor.Title), desc_(std::move(descriptor)) {
  SetName("PickListFrm");
  SetPlacement(desc_.Placement);
  SetRefocusOwner(desc_.RefocusOwner);
  SetReleaseOnDeactivate(desc_.ReleaseOnDeactivate);
  // Opened without a run from the chart or a soft key, it still takes the keys typed behind the
  // click that opened it, as a modal one does.
  SetTakesKeysWhileShown(true);

  // The grid has a second column only when the descriptor has second-column texts. Its scroll
  // callback keeps the thumb in step.
  sgList = MakeListGrid(this, desc_.SecondColumn.empty() ? 1 : 2, 0, true, [this] { UpdateScrollThumb(); });
  sgList->OnDblClick = [this](ui::Control&) { sgListDblClick(); };
  // The scroller is always made, so DragScroller() can be called on any list. The mouse handlers
  // are only wired when the descriptor asks for drag scrolling.
  scroller_ = std::make_unique<TGridDragScroller>(*sgList);
  if (desc_.DragScroll) {
    sgList->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) {
      scroller_->Press(x, y);
    };
    sgList->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) { scroller_->Move(x, y); };
    sgList->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { scroller_->Release(); };
  }
  if (desc_.Thumb) {
    VScrollShape = MakeGridThumb(this, "VScrollShape");
  }
  if (!desc_.Command.empty()) {
    // The command button's name depends on the layout. The calibration-kit layout names it
    // "btEditKit" and the others name it "btMore".
    btCommand = MakeButton(this, desc_.Form == TPickListDescriptor::Layout::CalKits ? "btEditKit" : "btMore",
                           TranslateText(desc_.Command));
    btCommand->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
      btCommandMouseDown();
    };
  }
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  btCancel->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btCancelMouseDown(); };
  btApply = MakeButton(this, "btApply", TranslateText("Ok"));
  btApply->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { btApplyMouseDown(); };
  // Keys are routed to FormKeyDown, which ignores them when the descriptor turns key handling off.
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState) { FormKeyDown(key); };

  // Rows are filled before the layout, because ArrangeControls reads the column count and the
  // selected row.
  FillList();
  ArrangeControls();
}

TPickListFrm::~TPickListFrm() = default;

int TPickListFrm::GetSelectedIndex() const { return sgList->Row(); }

void TPickListFrm::FillList() {
  if (desc_.Refill) desc_.Refill(desc_);
  // An empty Rows still gives the grid one blank row. Ok on that row applies nothing, since
  // btApplyMouseDown checks the row against Rows.size(), but it still closes.
  const int rows = std::max<int>(1, static_cast<int>(desc_.Rows.size()));
  sgList->SetRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    // Cells beyond the given texts are written as empty strings. This matters for a second column
    // that is shorter than Rows.
    sgList->SetCell(0, r, r < static_cast<int>(desc_.Rows.size()) ? desc_.Rows[static_cast<size_t>(r)] : "");
    if (sgList->ColCount() > 1) {
      const auto& second = desc_.SecondColumn;
      sgList->SetCell(1, r, r < static_cast<int>(second.size()) ? second[static_cast<size_t>(r)] : "");
    }
  }
  SelectCurrent();
}

void TPickListFrm::SelectCurrent() {
  int row = desc_.Current ? desc_.Current() : desc_.DefaultRow;
  // Any row outside Rows falls back to DefaultRow. For example, Current returning -1 in a
  // seven-row list with DefaultRow 5 selects row 5.
  if (row < 0 || row >= static_cast<int>(desc_.Rows.size())) row = desc_.DefaultRow;
  SelectRow(row);
}

void TPickListFrm::SelectRow(int row) {
  // Clamping keeps even an out-of-range DefaultRow or kit index inside the grid. For example, row
  // 9 in a three-row grid becomes row 2.
  sgList->SetRow(std::clamp(row, 0, sgList->RowCount() - 1));
  UpdateScrollThumb();
}

void TPickListFrm::ArrangeControls() {
  using L = TPickListDescriptor::Layout;
  TViewProperties& look = Look();
  ApplyButtonFont();
  const int f = look.FieldHeight;
  const int m = look.Margin;
  const int n = std::max(desc_.Visible, 1);

  if (desc_.Form == L::CalKits) {
    // The kit layout's width is the button text width of thirty "H", and the number column is four
    // "H" wide.
    const int t30 = ButtonTextWidth(std::string(30, 'H'));
    const int t4 = ButtonTextWidth("HHHH");
    const int w = 2 * m + t30;
    TopPanel->SetBounds(m, m, w - 2 * m, f);
    const int listTop = f + 2 * m;
    const int listWidth = w - 4 * m;
    // Each visible row takes f plus one line. With n = 5 and f = 30, the list is 155 high.
    const int listBottom = listTop + n * (f + 1);
    sgList->SetDefaultRowHeight(f);
    sgList->SetBounds(m, listTop, listWidth, listBottom - listTop);
    sgList->SetColWidth(0, t4);
    sgList->SetColWidth(1, listWidth - t4 - 2);
    if (btCommand) btCommand->SetBounds(m, listBottom + m, w - 2 * m, f);
    const int h = (t30 - m) / 2;
    const int top = listBottom + 2 * m + f;
    btCancel->SetBounds(m, top, h, f);
    btApply->SetBounds(2 * m + h, top, h, f);
    // The height equals the Cancel and Ok top plus f plus m. With f = 30, m = 5 and n = 5: list 40
    // to 195, command at 200, Cancel and Ok at 235, client 270 high.
    SetClientSize(w, n * (f + 1) + 5 * m + 3 * f);
  } else {
    const int t = ButtonTextWidth("HHHHHHHHHH");
    const int w = 2 * t + 3 * m;
    // With a thumb, the list ends 3m before the right edge, which leaves room for the thumb,
    // placed m to the right of the list.
    const int listRight = desc_.Thumb ? w - 3 * m : w - m;
    int listBottom = 0;
    if (desc_.Form == L::ListGrid) {
      TopPanel->SetBoundsRect(GetButtonGridRect(1, w, 1, 1, 0));
      int rowCounter = 2;
      const ui::Rect list = PlaceListGrid(*sgList, rowCounter, n, desc_.Thumb, w);
      sgList->SetBoundsRect(list);
      listBottom = list.Bottom;
    } else {
      TopPanel->SetBounds(m, m, w - 2 * m, f);
      const int listTop = f + 2 * m;
      sgList->SetDefaultRowHeight(f);
      sgList->SetBounds(m, listTop, listRight - m, n * (f + 1));
      // In the Rows layout with f = 30, m = 5 and n = 3, the list runs from 40 to 133 and Cancel
      // and Ok sit at 138.
      listBottom = listTop + n * (f + 1);
    }
    const int listWidth = sgList->Width();
    // A one-column list fills the grid width minus one. Two-column widths are only set in the kit
    // layout.
    if (sgList->ColCount() == 1) sgList->SetColWidth(0, listWidth - 1);
    int top = listBottom + m;
    if (btCommand) {
      btCommand->SetBounds(m, top, w - 2 * m, f);
      // The command button pushes Cancel and Ok down by one row plus a margin.
      top += f + m;
    }
    if (desc_.Form == L::ListGrid) {
      // The button grid rows are placed below top - m, so the command button's spacing is counted
      // only once.
      const ui::Rect cancel = GetButtonGridRectBelow(top - m, 1, w, 1, 2, 0);
      const ui::Rect ok = GetButtonGridRectBelow(top - m, 1, w, 2, 2, 0);
      btCancel->SetBoundsRect(cancel);
      btApply->SetBoundsRect(ok);
    } else {
      btCancel->SetBounds(m, top, t, f);
      btApply->SetBounds(2 * m + t, top, t, f);
    }
    // In the Rows example without a command, this gives a client height of 138 + 30 + 5 = 173.
    SetClientSize(w, top + f + m);
  }
  // The layout may have changed how many rows show: the list shows its first rows unless the
  // selected one lies further down.
  const int row = sgList->Row();
  // Resetting the top row first, then reselecting, scrolls only as far as the selected row needs.
  sgList->SetTopRow(0);
  sgList->SetRow(row);
  UpdateScrollThumb();
}

void TPickListFrm::UpdateScrollThumb() {
  if (VScrollShape == nullptr) return;
  const int m = Look().Margin;
  const ui::Rect list = sgList->BoundsRect();
  const std::optional<TThumb> thumb = GetGridRowThumb(*sgList);
  // Without a usable thumb length, the shape stays at the list's top with zero height rather than
  // keeping an old size.
  if (!thumb || thumb->Length <= 0) {
    VScrollShape->SetBounds(list.Right + m, list.Top, m, 0);
    return;
  }
  VScrollShape->SetBounds(list.Right + m, thumb->Position, m, thumb->Length);
}

void TPickListFrm::Close(int result) {
  closed_ = true;
  // Under the close rule the form closes itself. Otherwise only a modal run gets the result; with
  // the close rule off and no modal run, only the flag changes.
  if (desc_.CloseRule) {
    CloseWith(result);
  } else if (IsModal()) {
    SetModalResult(result);
  }
}

void TPickListFrm::btApplyMouseDown() {
  // A second Ok, for example a double click followed by Enter, returns here, so Apply runs at most
  // once.
  if (closed_) return;
  const int row = GetSelectedIndex();
  // The flag is set before Apply, so input arriving while Apply runs does nothing.
  closed_ = true;
  // A blank filler row, or a descriptor without Apply, closes as Ok without applying.
  if (row >= 0 && row < static_cast<int>(desc_.Rows.size()) && desc_.Apply) {
    ++applied_;
    try {
      desc_.Apply(row);
    } catch (...) {
      // The error goes on to the handler's edge; the list does not stay behind.
      Close(ui::mrCancel);
      throw;
    }
  }
  // The list closes as Ok even when no row was applied.
  Close(ui::mrOk);
}

void TPickListFrm::btCancelMouseDown() {
  if (closed_) return;
  Close(ui::mrCancel);
}

void TPickListFrm::btCommandMouseDown() {
  // The command button is ignored once the list is closed or when the descriptor has no action.
  if (closed_ || !desc_.CommandAction) return;
  desc_.CommandAction(*this);
}

void TPickListFrm::CancelAfterCommand() {
  // The list is marked closed without CloseWith, because outside a modal run the command has
  // already released the list.
  closed_ = true;
  if (IsModal()) SetModalResult(ui::mrCancel);
}

void TPickListFrm::FormKeyDown(int& key) {
  if (!desc_.KeyHandling) return;
  if (key == ui::vk::Return) {
    // The key is zeroed before handling, so it does not reach any other handler.
    key = 0;
    btApplyMouseDown();
  } else if (key == ui::vk::Escape || key == ui::vk::Cancel) {
    key = 0;
    btCancelMouseDown();
  }
}
