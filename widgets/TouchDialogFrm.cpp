#include "widgets/TouchDialogFrm.h"

#include <QPointer>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>

#include "base/AsciiCase.h"
#include "base/Numbers.h"
#include "base/ProgramPaths.h"
#include "display/ViewProperties.h"
#include "model/FileReadContract.h"
#include "model/Services.h"
#include "ui/Application.h"
#include "ui/MessageBox.h"
#include "widgets/DialogSkin.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/DriveListFrm.h"
#include "widgets/LbButton.h"

namespace {

TViewProperties& DialogLook() {
  if (ViewProperties == nullptr) throw AbortWith("no display look", {});
  return *ViewProperties;
}

// Shows, raises and repaints the dialog again whichever way the further window's run ends.
class TComeBack {
 public:
  TComeBack(TTouchDialogFrm& dialog, bool hide) : dialog_(&dialog), hidden_(hide) {
    if (hide) dialog.SetVisible(false);
  }
  ~TComeBack() { Restore(); }
  TComeBack(const TComeBack&) = delete;
  TComeBack& operator=(const TComeBack&) = delete;
  void Restore() {
    if (!dialog_ || restored_) return;
    restored_ = true;
    ui::Application::Guard([this] {
      if (hidden_) dialog_->SetVisible(true);
      dialog_->BringToFront();
      // The keypad or browser belonged to the main window, which the window system activates
      // when it goes: the dialog takes the keys back.
      if (dialog_->isVisible()) {
        dialog_->activateWindow();
        // The button or panel pressed to open the window took the focus, and its release
        // went to that window: the keys go back where the dialog keeps them.
        dialog_->FocusKeyHome();
      }
      dialog_->Repaint();
    });
  }

 private:
  QPointer<TTouchDialogFrm> dialog_;
  bool hidden_;
  bool restored_ = false;
};

}  // namespace

TTouchDialogFrm::TTouchDialogFrm(QWidget* owner, const std::string& title) : TTouchForm(owner, title) {}

int TTouchDialogFrm::Margin() { return DialogLook().Margin; }
int TTouchDialogFrm::FieldHeight() { return DialogLook().FieldHeight; }

int TTouchDialogFrm::FrameWidth() { return 2 * Margin() + ButtonTextWidth(std::string(30, 'H')); }

int TTouchDialogFrm::FrameHeight(int rows) { return (rows + 1) * Margin() + rows * FieldHeight(); }

ui::Rect TTouchDialogFrm::RowRect(int row, int formWidth) {
  const int m = Margin();
  const int h = FieldHeight();
  return ui::Rect(m, row * m + (row - 1) * h, formWidth - m, row * (m + h));
}

ui::Rect TTouchDialogFrm::CellRect(int row, int formWidth, int column, int columns) {
  return GetButtonGridRect(row, formWidth, column, columns, 0);
}

void TTouchDialogFrm::ArrangeFrame(int rows) {
  ApplyButtonFont();
  const int w = FrameWidth();
  SetClientSize(w, FrameHeight(rows));
  TopPanel->SetBoundsRect(RowRect(1, w));
}

void TTouchDialogFrm::BindRow(ui::Control& caption, ui::Control& value, std::function<void()> handler) {
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  auto down = [shared](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { (*shared)(); };
  caption.OnMouseDown = down;
  value.OnMouseDown = down;
}

void TTouchDialogFrm::BindSwitchRow(ui::Control& caption, ui::Control& value, std::function<bool()> get,
                                    std::function<void(bool)> set) {
  BindRow(caption, value, [this, get = std::move(get), set = std::move(set)] {
    set(!get());
    RefreshValues();
  });
}

void TTouchDialogFrm::BindButton(ui::Control& button, std::function<void()> handler) {
  button.OnMouseDown = [handler = std::move(handler)](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    handler();
  };
}

TTouchDialogFrm::TSetter TTouchDialogFrm::IntSetter(std::function<void(int)> set) {
  QPointer<TTouchDialogFrm> self(this);
  return TWholeSetter{[self, set = std::move(set)](double x) {
    if (!std::isfinite(x)) return;
    set(TruncSat(x));
    if (self) self->RefreshValues();
  }};
}

QWidget* TTouchDialogFrm::MainOwner() {
  ui::Form* main = ui::Form::MainForm();
  return main != nullptr && main != this ? static_cast<QWidget*>(main) : static_cast<QWidget*>(this);
}

int TTouchDialogFrm::RunSubDialog(const std::function<ui::Form*(QWidget* owner)>& create, QWidget* owner) {
  return RunSubDialog([&create, owner]() -> int {
    std::unique_ptr<ui::Form> form(create(owner));
    if (!form) return ui::mrCancel;
    return form->ShowModal();
  });
}

int TTouchDialogFrm::RunSubDialog(const std::function<int()>& run) {
  int result = ui::mrNone;
  {
    TComeBack back(*this, true);
    try {
      result = run();
    } catch (...) {
      // Back in view and up to date before the exception goes on to the handler's edge; a
      // refresh that fails as well adds nothing to the first message.
      back.Restore();
      try {
        RefreshValues();
      } catch (...) {
      }
      throw;
    }
  }
  // A run that ended without a result (the application quit in it): nothing counts.
  if (result == ui::mrNone) return ui::mrCancel;
  RefreshValues();
  return result;
}

void TTouchDialogFrm::OpenKeypad(const std::string& title, int unitIndex, int unitKind, TSetter setter,
                                 TGetter getter, char32_t firstChar, TShownUnit shown, TKeypadBasisReader basis) {
  if (!DialogLook().UseDigitalPanel) return;
  TComeBack back(*this, false);
  // A keypad closed without calling its setter (Cancel, an Ok on the value untouched) leaves no
  // refresh behind, yet a client may have set the value meanwhile: the rows are brought up to date.
  bool set = false;
  // A setter of whole numbers stays one, so that the keypad refuses a fraction for it.
  TSetter counted = LikeSetter(setter, [&set, setter](double v) {
    set = true;
    if (setter) setter(v);
  });
  TDigitalKeyboardFrm keypad(MainOwner(), title, unitIndex, unitKind, std::move(counted), std::move(getter), firstChar,
                             shown);
  if (basis) keypad.FollowBasis(std::move(basis));
  QPointer<TTouchDialogFrm> self(this);
  keypad.ShowModal();
  if (self && !set) RefreshValues();
}

bool TTouchDialogFrm::RunSaveFile(const std::string& title, int kind, const std::string& defaultExtension,
                                  bool upperCaseName, const std::function<void(const std::string& path)>& write,
                                  const TNameChecker& check, const TKeptAs& keptAs) {
  namespace fs = std::filesystem;
  // "No" to the question whether to replace the file (or to the dialog's own question about the
  // name) goes back to the browser, in the folder and with the name the user gave, to change the
  // name or to leave.
  std::string given;
  for (;;) {
    std::string name = given.empty() ? std::string() : TDriveListFrm::JoinPath(fs::path(given).parent_path().string(), "");
    const int result = RunSubDialog([&]() -> int {
      TDriveListFrm browser(MainOwner(), TranslateText(title), name, kind);
      if (!given.empty()) browser.KeepName(fs::path(given).filename().string());
      return browser.ShowModal();
    });
    if (result != ui::mrOk || name.empty()) return false;
    given = name;
    // The question names the file as the browser showed it, before the extension is added (in
    // capitals where the dialog asks for them); a typed name never holds a folder.
    std::string part = fs::path(name).filename().string();
    if (upperCaseName) part = UpperAscii(part);
    if (fs::path(name).extension().empty()) name += defaultExtension;
    const TNameCheck verdict = check ? check(part, name) : TNameCheck::AskAsUsual;
    if (verdict == TNameCheck::ChooseAgain) continue;
    // A file name a state may keep as a line of its file (the cable list it names).
    if (const TReason why = PickedNameRefusal(name, keptAs); !why.empty()) {
      ui::MessageBox::Get().Show(ReasonWith("%1: its name is not allowed (%2)", {name, why}).OnScreen());
      return false;
    }
    std::error_code ec;
    if (verdict == TNameCheck::AskAsUsual && fs::exists(fs::path(name), ec)) {
      const int answer = ui::MessageBox::Get().Ask(part + " already exist.\n\r" + "Do you want to replace it?", "",
                                                   ui::MessageBox::Buttons::YesNo);
      if (answer != ui::mrYes) continue;
    }
    write(name);
    return true;
  }
}

bool TTouchDialogFrm::RunOpenFile(const std::string& title, int kind,
                                  const std::function<void(const std::string& path)>& read,
                                  const std::string& proposedName, const TKeptAs& keptAs) {
  std::string name = proposedName;
  const int result = RunSubDialog([&]() -> int {
    TDriveListFrm browser(MainOwner(), TranslateText(title), name, kind);
    return browser.ShowModal();
  });
  if (result != ui::mrOk || name.empty()) return false;
  namespace fs = std::filesystem;
  // An error that only says the file is not there, as against one that hides whether it is.
  const auto absent = [](const std::error_code& e) {
    return !e || e == std::errc::no_such_file_or_directory || e == std::errc::not_a_directory;
  };
  std::error_code ec;
  fs::file_status status = fs::status(fs::path(name), ec);
  // A name typed as it was saved, without the extension that the save added, finds that file.
  if (!fs::exists(status) && absent(ec) && fs::path(name).extension().empty()) {
    std::error_code withError;
    const fs::file_status withExtension = fs::status(fs::path(name + TDriveListFrm::KindExtension(kind)), withError);
    if (fs::exists(withExtension) || !absent(withError)) {
      name += TDriveListFrm::KindExtension(kind);
      status = withExtension;
      ec = withError;
    }
  }
  // Refused in the words its reader would use.
  const auto refuse = [&](const TReason& why) {
    ui::MessageBox::Get().Show(TFileReadContract::RefusalReason(TDriveListFrm::KindRead(kind), name, why).OnScreen());
    return false;
  };
  if (RefusedPickedName(kind, name, keptAs)) return false;
  if (!fs::exists(status)) {
    // A folder that can be listed but not entered hides whether its files exist.
    return refuse(TFileReadContract::LookFailure(absent(ec) ? ENOENT : ec.value()));
  }
  if (!fs::is_regular_file(status)) return refuse(ReasonWith("it is not a regular file", {}));
  read(name);
  return true;
}

TReason TTouchDialogFrm::KeptWhole(const std::string& path) { return LineTextRefusal(path); }

TReason TTouchDialogFrm::KeptAsTouchstoneFile(const std::string& path) {
  if (TReason why = KeptWhole(path); !why.empty()) return why;
  // Its reader takes a name without extension with ".s2p" and a backslash as a folder's end.
  if (const std::string read = GetFixtureFilePath(path); read != path) {
    return ReasonWith("its data would be read from %1", {read});
  }
  return TReason{};
}

TReason TTouchDialogFrm::PickedNameRefusal(const std::string& path, const TKeptAs& keptAs) {
  if (!keptAs) return HoldsLineBreak(path) ? LineBreakRefusal() : TReason{};
  return keptAs(path);
}

bool TTouchDialogFrm::RefusedPickedName(int kind, const std::string& path, const TKeptAs& keptAs) {
  const TReason refusal = PickedNameRefusal(path, keptAs);
  if (refusal.empty()) return false;
  const TReason why = ReasonWith("its name is not allowed (%1)", {refusal});
  ui::MessageBox::Get().Show(TFileReadContract::RefusalReason(TDriveListFrm::KindRead(kind), path, why).OnScreen());
  return true;
}

void TTouchDialogFrm::FocusKeyHome() {
  if (keyHome_ && keyHome_->CanFocus() && !ReleasePending() && ModalResult() == ui::mrNone) keyHome_->SetFocus();
}

bool TTouchDialogFrm::focusNextPrevChild(bool next) {
  if (!keyHome_) return TTouchForm::focusNextPrevChild(next);
  // Nothing else of the dialog takes typing, and the dialog shows no mark of a focus of its own.
  FocusKeyHome();
  return true;
}

void TTouchDialogFrm::showEvent(QShowEvent* event) {
  TTouchForm::showEvent(event);
  if (buttonsGiveFocusBack_ || !keyHome_) return;
  buttonsGiveFocusBack_ = true;
  // A pressed button takes the focus; once it is released the key home has the keys again, so
  // that typing after Add (or Delete) goes on as it does when the dialog opens.
  for (TLbButton* button : findChildren<TLbButton*>()) {
    ui::Control::MouseEvent previous = button->OnMouseUp;
    button->OnMouseUp = [this, previous](ui::Control& sender, ui::MouseButton b, ui::ShiftState shift, int x, int y) {
      QPointer<TTouchDialogFrm> self(this);
      if (previous) previous(sender, b, shift, x, y);
      if (self && self->isVisible()) self->FocusKeyHome();
    };
  }
}

TAutoRepeat::TAutoRepeat(ui::Control& button, std::function<void()> step)
    : QObject(&button), step_(std::move(step)), timer_(&button) {
  timer_.OnTimer = [this](ui::Timer&) {
    if (timer_.Interval() != 100) timer_.SetInterval(100);
    step_();
  };
  button.OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { Start(); };
  button.OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { Stop(); };
  button.OnMouseLeave = [this](ui::Control&) { Stop(); };
  // While the button is held the window system keeps the pointer's events on it and sends no
  // leave: a move outside its bounds is the leave.
  button.OnMouseMove = [this](ui::Control& c, ui::ShiftState, int x, int y) {
    if (x < 0 || y < 0 || x >= c.Width() || y >= c.Height()) Stop();
  };
}

void TAutoRepeat::Start() {
  timer_.SetInterval(1000);
  timer_.SetEnabled(true);
  step_();
}

void TAutoRepeat::Stop() { timer_.SetEnabled(false); }
