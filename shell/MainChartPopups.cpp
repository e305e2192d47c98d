/*
 * Opens the charts' popups for the main window: a modeless keypad, a modal keyboard, and pick
 * lists and the segment editor through the main window's dialog factory; nothing opens once the
 * window has shut down.
 */
#include "shell/MainChartPopups.h"

#include "shell/MainFrm.h"
#include "ui/Form.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/VirtualKeyboardFrm.h"

void TMainChartPopups::OpenKeypad(const std::string& title, int unitIndex, int unitKind, TSetter setter,
                                  TGetter getter, TShownUnit shown, TKeypadBasisReader basis) {
  if (main_.IsShutDown()) return;
  // Modeless: Ok, Cancel or a loss of the activation release it.
  auto* keypad = new TDigitalKeyboardFrm(&main_, title, unitIndex, unitKind, std::move(setter), std::move(getter),
                                         0, shown);
  if (basis) keypad->FollowBasis(std::move(basis));
  keypad->Show();
}

bool TMainChartPopups::EditText(std::string& text) {
  // After shut-down the edit counts as refused, as a Cancel would.
  if (main_.IsShutDown()) return false;
  TVirtualKeyboardFrm keyboard(&main_, text);
  keyboard.KeptInALine = true;
  // True only on Ok; any other close leaves the caller's answer false.
  return keyboard.ShowModal() == ui::mrOk;
}

const char* TMainChartPopups::PickListClass(TPickList list) {
  switch (list) {
    case TPickList::Points: return "TPointsListFrm";
    case TPickList::IFBW: return "TIFBWListFrm";
    case TPickList::MeasMode: return "TMeasModeListFrm";
    case TPickList::Format: return "TMeasureListFrm";
  }
  // A value outside the four cases falls back to the format list.
  return "TMeasureListFrm";
}

void TMainChartPopups::OpenPickList(TPickList list) {
  if (main_.IsShutDown()) return;
  main_.OpenDialog(PickListClass(list), false);
}

void TMainChartPopups::RunSegmentEditor() {
  if (main_.IsShutDown()) return;
  main_.OpenDialog("TSegmentListFrm", true);
}
