#pragma once
// The frame of the table editors (segments, limit and ripple lines, cables): a touch dialog
// with a grid of one header row and one row per record, editing of a cell through the keypad
// (or a pick list or the keyboard), typing into the grid, drag scrolling, and saving and
// restoring the table through the file browser. The records live in the engine object; the
// grid is only a view of it and is rebuilt after every change.
//
// Row 0 holds the column titles, row k record k - 1, column 0 the record number. Every row is
// one field height high.
#include <functional>
#include <memory>
#include <string>

#include "widgets/TouchDialogFrm.h"

class TEmiStringGrid;
class TGridDragScroller;
class TLbButton;
namespace ui {
class Shape;
}

class TTableEditorFrm : public TTouchDialogFrm {
  Q_OBJECT

 public:
  // How a cell is edited: the keypad with a caption, a unit and the closures, or, when Open is
  // set, that alone (a pick list, the keyboard); Open gets the typed character that opened the
  // cell, to be the window's first key, or 0 after a double click.
  struct TCellEditor {
    std::string Caption;  // translated
    int UnitIndex = 0;
    int UnitKind = 5;
    TSetter Setter;
    TGetter Getter;
    // How the cell shows the value: the keypad opens in that unit.
    TShownUnit Shown = TShownUnit::Scaled;
    std::function<void(char32_t firstChar)> Open;
    // What the value is for, when given: the keypad's Ok refuses once the row no longer holds it.
    TKeypadBasisReader Basis;
  };
  // The basis of a cell whose row holds what it was opened for while `same` says so.
  static TKeypadBasisReader RowRecord(std::function<bool()> same);

  TTableEditorFrm(QWidget* owner, const std::string& title, bool horizontalThumb);
  ~TTableEditorFrm() override;

  // Rebuilds row count, titles and cells from the engine object and lays the form out.
  virtual void RefreshGrid() = 0;
  void RefreshValues() override { RefreshGrid(); }

  // The record of the current row (row - 1).
  int RecordIndex() const;

  // --- handlers ---------------------------------------------------------------------------
  void sgListDblClick();
  // '0'..'9', '-', '.' and ',' open the cell editor with that character as the keypad's first
  // key; every other character does nothing.
  void sgListKeyPress(char32_t& key);
  void sgListMouseDown(ui::MouseButton button, int x, int y);
  void sgListMouseMove(ui::ShiftState shift, int x, int y);
  void sgListMouseUp();
  // Places the thumbs from the grid's first row and column in view.
  void UpdateScrollThumbs();

  // The save and restore flows: the browser (the dialog hides meanwhile), the replace
  // question, then the grid rebuilt in every case. True when the file was written (read).
  // keptAs: what a line keeps of the file's path, if anything (see TKeptAs).
  bool SaveTable(const std::string& title, int kind, const std::string& extension,
                 const std::function<void(const std::string& path)>& write, const TKeptAs& keptAs = {});
  bool RecallTable(const std::string& title, int kind, const std::function<void(const std::string& path)>& read,
                   const TKeptAs& keptAs = {});

  TEmiStringGrid* sgList = nullptr;
  ui::Shape* VScrollShape = nullptr;
  ui::Shape* HScrollShape = nullptr;  // only in editors whose grid scrolls sideways
  bool GridDragging() const;

 protected:
  // The editor of a cell of a record (record may lie past the last one in an empty table);
  // false: the cell is not editable.
  virtual bool CellEditor(int column, int record, TCellEditor& editor) = 0;
  // After the keypad (or the pick list) of a cell closed, before the grid is rebuilt.
  virtual void AfterCellEdit() {}
  // Opens the cell editor of the current cell; firstChar goes to the keypad.
  void EditCell(char32_t firstChar);
  // The grid's pixel size for a width and height of the layout (the rows all f high).
  void PlaceGrid(const ui::Rect& rect, int firstColumnWidth, int columnWidth);
  // The width of the record-number column: three letters wide, wider when the numbers of the
  // grid's rows need it (a number too wide for its cell would break over two lines and show
  // only its last digits).
  int NumberColumnWidth() const;

 private:
  std::unique_ptr<TGridDragScroller> scroller_;
  // Whether the last press went down on the header row (a double click there edits nothing).
  bool pressOnHeader_ = false;
};
