#pragma once
// The row frame of the touch settings dialogs, over TTouchForm: width 2m + thirty "H" of the
// button font, rows of the look's FieldHeight h with m around and between them (N rows: height
// (N + 1)m + Nh; row r from rm + (r - 1)h to r(m + h)), cells of the button grid, caption and
// value panels that share one mouse-down handler, switch rows, and the ways a dialog opens a
// further window: a sub-dialog (the dialog hides meanwhile), the keypad (the dialog stays), the
// file browser for saving and loading.
//
// Every further window is deleted and the dialog shown, raised, repainted and refreshed on
// every way out of it, an exception included; the exception then goes on to the handler's edge.
#include <QPointer>
#include <functional>
#include <string>

#include "base/KeypadBasis.h"
#include "base/MeasureUnits.h"
#include "base/EAbort.h"
#include "ui/Timer.h"
#include "widgets/TouchForm.h"

class TTouchDialogFrm : public TTouchForm {
  Q_OBJECT

 public:
  using TSetter = std::function<void(double)>;
  using TGetter = std::function<double()>;

  TTouchDialogFrm(QWidget* owner, const std::string& title);

  // Rewrites the value panels from the engine (after every change and every sub-window).
  virtual void RefreshValues() {}

  // --- layout -----------------------------------------------------------------------------
  static int Margin();
  static int FieldHeight();
  // 2m + the width of thirty "H" in the button font.
  static int FrameWidth();
  static int FrameHeight(int rows);
  // Row r (from 1) across the whole width.
  static ui::Rect RowRect(int row, int formWidth);
  // Cell `column` (from 1) of `columns` in row r.
  static ui::Rect CellRect(int row, int formWidth, int column, int columns);
  // Fonts, the frame's size for `rows` rows and the title bar in row 1.
  void ArrangeFrame(int rows);
  // A control that the start-up mode leaves out.
  static void Omit(ui::Control& control) { control.SetBounds(0, 0, 0, 0); }

  // --- rows -------------------------------------------------------------------------------
  // The caption and the value panel act alike, on mouse-down of any button.
  void BindRow(ui::Control& caption, ui::Control& value, std::function<void()> handler);
  // A switch: negated through its setter, then the values refreshed.
  void BindSwitchRow(ui::Control& caption, ui::Control& value, std::function<bool()> get,
                     std::function<void(bool)> set);
  // A button acts on mouse-down.
  static void BindButton(ui::Control& button, std::function<void()> handler);
  // The keypad setter of an integer setting: truncated with saturation, a non-finite value
  // changes nothing; the values are refreshed after the change.
  TSetter IntSetter(std::function<void(int)> set);

  // --- further windows --------------------------------------------------------------------
  // Hides the dialog, runs the created window modally with that owner, deletes it, shows,
  // raises, repaints and refreshes the dialog. A run that ends without a result counts as
  // Cancel (nothing refreshed). Returns the modal result.
  int RunSubDialog(const std::function<ui::Form*(QWidget* owner)>& create, QWidget* owner);
  // The same around a closure that runs a window modally itself and returns its result.
  int RunSubDialog(const std::function<int()>& run);
  // The keypad over the visible dialog (only while the look's UseDigitalPanel is on); the
  // dialog is raised and repainted afterwards.
  // shown: how the row the keypad is opened from shows the value (the keypad opens in its unit).
  // basis, when given: what the value means as the row shows it now, followed while the keypad
  // is up (TDigitalKeyboardFrm::FollowBasis).
  void OpenKeypad(const std::string& title, int unitIndex, int unitKind, TSetter setter, TGetter getter,
                  char32_t firstChar = 0, TShownUnit shown = TShownUnit::Scaled, TKeypadBasisReader basis = {});
  // What a dialog's own look at the typed name decides before the replace question; ChooseAgain
  // goes back to the browser with the name given, as "No" to the replace question does.
  enum class TNameCheck { WriteNow, AskAsUsual, ChooseAgain };
  // Gets the name part as the question shows it (before the default extension) and the path as
  // it will be written (after it).
  using TNameChecker = std::function<TNameCheck(const std::string& part, const std::string& path)>;
  // Why a state's or a kit's file cannot keep a picked path as the value of a line (whose readers
  // trim its ends) so that its next load reads the file picked, or an empty reason: the path
  // itself (a fixture's network: KeptWhole), the name a state gives a cable list below the data
  // folder, a standard's Touchstone file read with its default extension. None for a file only
  // read or written.
  using TKeptAs = std::function<TReason(const std::string& path)>;
  static TReason KeptWhole(const std::string& path);
  // KeptWhole, and that the file read by that name (through GetFixtureFilePath, as a fixture's
  // network and a kit standard's Touchstone file are) is the file picked.
  static TReason KeptAsTouchstoneFile(const std::string& path);
  // The browser for a new file of that kind; a name without extension gets defaultExtension;
  // an existing file is replaced only after Yes to a question that names it as the browser
  // showed it (before the extension is added), in capitals (a to z) with upperCaseName; the file
  // keeps the name as typed. check, when given, comes before the question and gets that name
  // and the path to be written.
  // write gets the full path. True when written.
  bool RunSaveFile(const std::string& title, int kind, const std::string& defaultExtension, bool upperCaseName,
                   const std::function<void(const std::string& path)>& write, const TNameChecker& check = {},
                   const TKeptAs& keptAs = {});
  // The browser for an existing file, proposing proposedName (the browser's default when empty);
  // read gets the full path. A name without extension that names no file finds the file with the
  // kind's extension. A name that finds no file, or one that cannot be read, gets a message and
  // reads nothing. True when read.
  bool RunOpenFile(const std::string& title, int kind, const std::function<void(const std::string& path)>& read,
                   const std::string& proposedName = {}, const TKeptAs& keptAs = {});
  // Every file picked to be read passes here: a name with a line break (a file so named) is
  // refused in the words of the kind's reader, and one whose name a state or a kit keeps as a
  // line of its file (keptAs) also when that line cannot keep what it keeps as written. True
  // when refused, and said.
  static bool RefusedPickedName(int kind, const std::string& path, const TKeptAs& keptAs = {});
  // Why a picked file's name is refused, or an empty reason.
  static TReason PickedNameRefusal(const std::string& path, const TKeptAs& keptAs);

  // The owner of the windows the dialog opens: the main window, else the dialog.
  QWidget* MainOwner();

  // --- keys -------------------------------------------------------------------------------
  // The control that keeps the dialog's keys (a table's grid): it takes the focus back once a
  // further window of the dialog has gone and once a pressed button comes up, and Tab and
  // Shift+Tab leave it there, so that typing goes on in it.
  void SetKeyHome(ui::Control* home) { keyHome_ = home; }
  ui::Control* KeyHome() const { return keyHome_; }
  // Gives the key home the focus (when it has one and can take it).
  void FocusKeyHome();

 protected:
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;

 private:
  QPointer<ui::Control> keyHome_;
  bool buttonsGiveFocusBack_ = false;
};

// Repeats a step while a button is held: once at the press, again after 1000 ms, then every
// 100 ms until the button is released or the pointer leaves it.
class TAutoRepeat : public QObject {
  Q_OBJECT

 public:
  TAutoRepeat(ui::Control& button, std::function<void()> step);
  void Start();
  void Stop();
  bool Running() const { return timer_.Enabled(); }

 private:
  std::function<void()> step_;
  ui::Timer timer_;
};
