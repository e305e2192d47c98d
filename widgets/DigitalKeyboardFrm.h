#pragma once
// The on-screen numeric keypad: the value of one setting in large keys, the units of one unit
// table as keys, and the result handed back through a setter. Keys act on mouse-down. Shown
// modally (result 1 after Ok, 2 after Cancel) or modeless (Ok, Cancel or a loss of the
// activation release it; the latter applies nothing).
//
// The typed digits are read in the chosen unit: Ok calls the setter with
// x * multiplier(UnitIndex) / multiplier(CallerUnitIndex). The getter and setter speak the
// caller's unit (unitIndex); the keypad opens in the unit the caller's row shows the value in
// (shown): the one FormatWithUnit picks for a scaled row, the caller's unit for a fixed one.
// Ok on the value as it opened, nothing edited (its text and unit), calls no setter: a value
// another client set meanwhile stays. A text that is not a number raises
// "'<text>' is not a valid floating point value"; nothing is applied and the keypad stays, with
// its text, also a modeless one whose activation the message takes for a while.
//
// The keys take no focus and a press on them leaves it where it is, so the value's selection
// survives: a key over a wholly selected text replaces it. A '-' typed on the keyboard over the
// wholly selected value begins a new negative number ("-"); otherwise it acts as the "±" key,
// which negates the value shown.
//
// Grid: a key's tag is row * 100 + column (five columns, K = FieldHeight + 2, m between keys);
// a title adds one row on top.
#include <functional>
#include <string>

#include "base/KeypadBasis.h"
#include "base/MeasureUnits.h"
#include "widgets/TouchForm.h"

class TMeasureUnitTables;
class TLbButton;
namespace ui {
class Edit;
}

class TDigitalKeyboardFrm : public TTouchForm {
  Q_OBJECT

 public:
  using TSetter = std::function<void(double)>;
  using TGetter = std::function<double()>;
  // The main window's unit tables, handed over by program start (English tables without).
  using TUnitTablesHook = std::function<const TMeasureUnitTables*()>;
  static TUnitTablesHook UnitTablesHook;

  // firstChar: a character typed into the value as soon as it shows selected (0 for none):
  // a digit replaces it, '.' or ',' gives "0.", '-' begins a negative number; anything else is
  // ignored.
  TDigitalKeyboardFrm(QWidget* owner, const std::string& title, int unitIndex, int unitKind, TSetter setter,
                      TGetter getter, char32_t firstChar = 0, TShownUnit shown = TShownUnit::Scaled);
  ~TDigitalKeyboardFrm() override;

  // Follows what its number means while it is up (looked at ten times a second and once more
  // at Ok): the caption is the basis's; a changed unit becomes the keypad's unit, the getter's and
  // setter's and the one typed digits are read in; on a changed unit or origin a value not yet
  // touched opens again on the getter's value. Ok that finds the unit or origin changed since
  // digits were typed, whether the look at Ok or the timer's found it, applies nothing and says
  // so, the keypad staying up in the new unit: digits are never applied in a unit or from an
  // origin other than the one they were typed in without the user told. Ok on a basis with a
  // refusal gives the refusal and closes. A value outside the basis's Low..High (the row's
  // range) is refused with a message naming the bound in the unit typed; the keypad stays.
  void FollowBasis(TKeypadBasisReader reader);

  int GetUnitCount() const;
  std::string GetUnitText(int i) const;
  double GetUnitMultiplier(int i) const;

  // Handlers, public for the owners that route input to them.
  void btMouseDown(ui::Control& sender);
  void btMinusMouseDown();
  void btUnitsMouseDown(ui::Control& sender);
  void btCancelMouseDown();
  void btApplyMouseDown();
  void CommonEditKeyPress(char32_t& key);

  ui::Edit* CommonEdit = nullptr;
  ui::Edit* UnitEdit = nullptr;
  TLbButton* btCancel = nullptr;
  TLbButton* btApply = nullptr;

  int UnitKind = 0;
  int UnitIndex = 0;
  int CallerUnitIndex = 0;
  TGetter Getter;
  TSetter Setter;
  ui::ShiftState EditShift = 0;
  std::string Title;

 protected:
  // Tab and Shift+Tab leave the focus, the selection and the caret in the value: no other
  // control of the form takes keys.
  bool focusNextPrevChild(bool next) override;

 private:
  TLbButton* Key(const std::string& name, int tag, const std::string& caption);
  void RefreshUnitKeys();
  void Layout();
  // Opens on the getter's value, in the unit the row shows it in.
  void OpenOnValue();
  // Takes a changed basis; true when what a typed number means changed with it.
  bool Follow();
  // Nothing edited since the keypad opened (or opened again, after a change): text and unit as then.
  bool Untouched() const;
  void FormShow();
  void Digit(const std::string& digit);
  void Point();
  void BackSpace();
  void MoveCaret(int step);
  // The text's value; false, after the message, when it is no number.
  bool TextValue(double& value);
  bool WhollySelected() const;
  // Whether the value (the caller's unit; typed: the number as typed in text) is one the row can
  // take (the basis's Low..High, outside its gap, one of its choices, on its step, whole for a
  // TWholeSetter); false, after the message naming why, when not.
  // value: what the setter is given, the bound, the whole number or the value of the list it
  // equals but for the rounding of reading the digits in another unit.
  bool InRange(double& value, double typed, const std::string& text);
  // The basis's step (in the caller's unit) with a unit it reads in.
  std::string StepText(double step) const;
  void ReportBadText(const std::string& message);

  TLbButton* unitKeys_[5] = {};
  char32_t firstChar_ = 0;
  // The value as it opened: its text and its unit; touched_: edited since (text or unit).
  std::string openedText_;
  int openedUnit_ = 0;
  bool touched_ = false;
  TShownUnit shown_ = TShownUnit::Scaled;
  TKeypadBasisReader basisReader_;
  TKeypadBasis basis_;
  // What changed in the number's meaning after digits were typed, said by the next Ok.
  std::string changeNotice_;
  // The first key typed since the last Ok that the keypad does not take (a letter, a blank): the
  // digits shown are then not what was typed ("1e3" shows 13), said by the next Ok.
  char32_t strayKey_ = 0;
};
