#include "ui/WaitBox.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <vector>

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

// The windows that were on the screen when a run without a wait got its result: until the run
// has returned, the clicks and wheel turns the window system brings them are dropped.
std::vector<QPointer<QWindow>>& Guarded() {
  static std::vector<QPointer<QWindow>> windows;
  return windows;
}

class TGapFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* target, QEvent* event) override {
    if (Guarded().empty() || !event->spontaneous()) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel: break;
      default: return false;
    }
    auto* window = qobject_cast<QWindow*>(target);
    if (window == nullptr) return false;
    for (const QPointer<QWindow>& w : Guarded()) {
      if (w == window) return true;
    }
    return false;
  }
};

// Filters every event of the application, so it is there only while windows are guarded.
QPointer<TGapFilter>& GapFilter() {
  static QPointer<TGapFilter> filter;
  return filter;
}

void GuardTheGap() {
  if (!GapFilter()) {
    GapFilter() = new TGapFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(GapFilter());
  }
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->isVisible()) Guarded().emplace_back(w);
  }
}

void EndTheGap() {
  Guarded().clear();
  // Deleting a filter takes it off the object it filters.
  delete GapFilter().data();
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
  // A window that a later one covers is not what the user ended; a block over that later window
  // would keep it, and with it the run, from ever ending.
  if (QApplication::activeModalWidget() != &window) return false;
  ++Holds();
  if (platform::NestedWait::Depth() <= waitsAtRunStart) {
    // Nothing holds the run up: it returns once this press and the input queued behind it have
    // been handled. A box would only flash; the clicks in that moment are dropped instead.
    GuardTheGap();
    return true;
  }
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
  EndTheGap();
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
