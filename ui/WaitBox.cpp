#include "ui/WaitBox.h"

#include <QApplication>

#include "model/Services.h"
#include "platform/NestedWait.h"
#include "ui/Label.h"

namespace ui {

namespace {

QPointer<WaitBox>& BoxSlot() {
  static QPointer<WaitBox> box;
  return box;
}

int& Holds() {
  static int holds = 0;
  return holds;
}

}  // namespace

WaitBox::WaitBox(QWidget* owner) : Form(owner) {
  SetName("WaitBox");
  SetPosition(FormPosition::MainFormCenter);
  SetColor(clBtnFace);
  auto* text = new Label(this);
  text->SetName("lbWait");
  text->SetCaption(TranslateText("Please wait"));
  SetClientSize(text->Width() + 48, text->Height() + 32);
  text->SetLeft(24);
  text->SetTop(16);
  // Only the run it stands in for ends it (a window manager's close would lift the block early).
  OnClose = [](Form&, CloseAction& action) { action = CloseAction::None; };
}

int WaitBox::WaitsAtRunStart() { return platform::NestedWait::Depth(); }

bool WaitBox::HoldFor(QWidget& window, int waitsAtRunStart) {
  if (platform::NestedWait::Depth() <= waitsAtRunStart) return false;
  // A window that a later one covers is not what the user ended; a box over that later window
  // would keep it, and with it the wait, from ever ending.
  if (QApplication::activeModalWidget() != &window) return false;
  ++Holds();
  if (!BoxSlot()) {
    auto* box = new WaitBox(Form::MainForm());
    box->setWindowModality(Qt::ApplicationModal);
    BoxSlot() = box;
    box->Show();
  }
  return true;
}

void WaitBox::Release() {
  if (Holds() > 0) --Holds();
  if (Holds() > 0) return;
  QPointer<WaitBox> box = BoxSlot();
  BoxSlot() = nullptr;
  if (!box) return;
  const bool active = box->isActiveWindow();
  box->hide();
  // The keyboard goes to what the box covered: the modal window in front, else the main one.
  if (active) {
    QWidget* next = QApplication::activeModalWidget();
    if (next == nullptr) next = Form::MainForm();
    if (next != nullptr && next->isVisible()) next->activateWindow();
  }
  box->deleteLater();
}

WaitBox* WaitBox::Current() { return BoxSlot().data(); }

}  // namespace ui
