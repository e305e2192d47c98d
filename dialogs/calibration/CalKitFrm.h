#pragma once
// The calibration kit editor: one kit (looked up by its index at every use) as a table of its
// four standards against their model coefficients. The name through the keyboard, a coefficient
// through the keypad (a double-click, or a digit, '-', '.' or ',' typed in the grid, which the
// keypad then holds), a Touchstone file through the browser, the file's use switched, and the
// built-in values restored. Every change goes to the kit at once; there is no cancel.
//
// The kit is the one found at the index when the editor opened: the calibration module's
// temporary kit goes when the module is unplugged, and another kit may later stand at its index.
// Once it is gone the next action closes the editor with a message and changes nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "widgets/TouchDialogFrm.h"

class TCalKit;
class TEmiStringGrid;
class TGridDragScroller;
class TLbButton;
namespace ui {
class Panel;
}

class TCalKitFrm : public TTouchDialogFrm {
  Q_OBJECT

 public:
  static constexpr int kRows = 13;
  TCalKitFrm(QWidget* owner, int kitIndex);
  ~TCalKitFrm() override;

  void ArrangeControls();
  void RefreshValues() override;

  // Shown value = stored value / scale of the data row (1..11); 0 for other rows.
  static double RowScale(int row);
  // The text of a data cell: the shown value with up to 15 significant digits, '.' as
  // separator, finite for every finite stored value.
  std::string CellText(int row, int column) const;

  void pnCalKitMouseDown();
  void sgListDblClick(char32_t firstChar = 0);

  ui::Panel* pnCalKit = nullptr;
  ui::Panel* pnCalKitValue = nullptr;
  TEmiStringGrid* sgList = nullptr;
  TLbButton* btRestore = nullptr;
  TLbButton* btOk = nullptr;

 private:
  // The kit the editor opened on, or null once it is gone.
  TCalKit* Kit() const;
  double StoredValue(int row, int column) const;
  // When the kit is gone: the message, then the editor closes (once). True when gone.
  bool CloseIfKitGone();
  double CellValue(int row, int column) const;
  void SetCellValue(int row, int column, double value);

  int kitIndex_;
  uint64_t kitSerial_ = 0;
  bool built_ = false;
  bool goneShown_ = false;
  std::unique_ptr<TGridDragScroller> scroller_;
};
