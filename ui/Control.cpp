/*
 * Implements the Control base. PaintKept sizes the kept ImageCanvas, lets the virtual Paint draw
 * into it, flushes it and calls AfterPaint, and paintEvent then copies the dirty rectangle of that
 * picture to the screen. Qt mouse events become MouseDown, MouseMove, MouseUp, Click and DblClick
 * calls, each of which fires its On… handler. Key events go through RouteKeyPress and
 * RouteKeyRelease: the form's preview first, then the control, then the form's dialog broadcasts.
 * Every Qt event runs inside a Form::HandlerScope for the parent form and inside
 * Application::Guard.
 */
#include "ui/Control.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QString>

#include "ui/Application.h"
#include "ui/Form.h"

namespace ui {

namespace {

// Only these three buttons are known to the handlers; for any other button this returns false and
// the mouse handlers skip the event.
bool ButtonOf(Qt::MouseButton qt, MouseButton& button) {
  switch (qt) {
    case Qt::LeftButton: button = MouseButton::Left; return true;
    case Qt::RightButton: button = MouseButton::Right; return true;
    case Qt::MiddleButton: button = MouseButton::Middle; return true;
    default: return false;
  }
}

// The dialog-key set: only these keys, when left unconsumed, are offered to the form's
// BroadcastDialogKey.
bool IsDialogKeyCode(int key) {
  switch (key) {
    case vk::Tab:
    case vk::Return:
    case vk::Escape:
    case vk::Cancel:
    case vk::Left:
    case vk::Up:
    case vk::Right:
    case vk::Down: return true;
    default: return false;
  }
}

// Restores the painting target even when a paint handler throws.
class TargetScope {
 public:
  // The slot's current value is saved so that a nested PaintTo puts the outer target back instead
  // of nullptr.
  TargetScope(Canvas*& slot, Canvas* target) : slot_(slot), saved_(slot) { slot_ = target; }
  ~TargetScope() { slot_ = saved_; }
  TargetScope(const TargetScope&) = delete;
  TargetScope& operator=(const TargetScope&) = delete;

 private:
  Canvas*& slot_;
  Canvas* saved_;
};

}  // namespace

// Left, and any value the switch does not list, give TextFormat::Left.
unsigned TextFormatOf(Alignment alignment) {
  switch (alignment) {
    case Alignment::Center: return TextFormat::Center;
    case Alignment::Right: return TextFormat::Right;
    case Alignment::Left: break;
  }
  return TextFormat::Left;
}

Control::Control(QWidget* parent) : QWidget(parent) {
  // Mouse tracking lets hover moves, with no button down, reach mouseMoveEvent.
  setMouseTracking(true);
  // paintEvent covers the dirty area from the kept picture, so Qt need not clear it first;
  // SetSeeThrough turns this off.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  // Plain controls take no focus; Form switches itself to StrongFocus.
  setFocusPolicy(Qt::NoFocus);
}

Control::~Control() = default;

std::string Control::Name() const { return objectName().toStdString(); }

void Control::SetName(const std::string& name) { setObjectName(QString::fromStdString(name)); }

void Control::SetBounds(int left, int top, int width, int height) {
  // Negative sizes clamp to 0, so SetBounds(10, 10, -5, 20) gives a 0-wide control.
  setGeometry(left, top, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

Rect Control::BoundsRect() const { return Rect::FromQRect(geometry()); }

void Control::SetVisible(bool visible) { setVisible(visible); }

void Control::SetColor(TColor color) {
  // The top byte is cleared, so 0xFF0000FF and clRed compare equal and cause no repaint.
  color = color & 0xFFFFFFu;
  if (color == color_) return;
  color_ = color;
  LookChanged();
  update();
}

void Control::SetFont(const ui::Font& font) {
  if (font == font_) return;
  font_ = font;
  LookChanged();
  update();
}

void Control::SetCursor(ui::Cursor cursor) {
  cursor_ = cursor;
  setCursor(ToQtCursor(cursor));
}

void Control::SetSeeThrough(bool seeThrough) {
  seeThrough_ = seeThrough;
  // Alpha lets cleared pixels stay transparent, so the parent shows through.
  canvas_.SetAlpha(seeThrough);
  setAttribute(Qt::WA_OpaquePaintEvent, !seeThrough);
}

void Control::PaintKept() {
  canvas_.SetSize(width(), height());
  // A see-through canvas is wiped before each paint because Paint may leave parts undrawn; an
  // opaque one keeps its old pixels wherever Paint does not draw.
  if (seeThrough_) canvas_.Clear();
  Paint(canvas_);
  canvas_.Flush();
  // AfterPaint comes after Flush, so it sees the finished picture; Form builds its window mask
  // from it.
  AfterPaint();
}

void Control::PaintNow() { PaintKept(); }

void Control::Repaint() {
  if (isVisible()) {
    // repaint paints synchronously through paintEvent, which calls PaintKept itself.
    repaint();
  } else {
    // A hidden control gets no paint event, so the kept picture is brought up to date directly.
    PaintKept();
  }
}

void Control::PaintTo(Canvas& target) {
  TargetScope scope(target_, &target);
  // Paint draws on the target, not the kept canvas; no Flush or AfterPaint follows.
  Paint(target);
}

void Control::Paint(Canvas& canvas) {
  canvas.SetBrushStyle(BrushStyle::Solid);
  canvas.SetBrushColor(color_);
  canvas.FillRect(ClientRect());
}

bool Control::CanFocus() const {
  if (!isEnabled()) return false;
  // Walks up to the first window; a hidden widget anywhere on the way gives false, and parents
  // beyond that window are not checked.
  for (const QWidget* w = this; w; w = w->parentWidget()) {
    if (w->isHidden()) return false;
    if (w->isWindow()) break;
  }
  return true;
}

void Control::SetFocus() {
  QWidget* target = KeyTarget();
  // A form must be the active window before its focus widget can take the keys.
  if (isWindow()) activateWindow();
  target->setFocus(Qt::OtherFocusReason);
}

bool Control::Focused() const {
  // Compares against KeyTarget, so an Edit counts as focused while its line editor holds the
  // focus.
  QWidget* target = const_cast<Control*>(this)->KeyTarget();
  QWidget* focus = window()->focusWidget();
  return focus == target;
}

Form* Control::ParentForm() const {
  for (QWidget* w = const_cast<Control*>(this); w; w = w->parentWidget()) {
    // The first Form on the parent chain, which is the control itself when it is a form.
    if (Form* f = qobject_cast<Form*>(w)) return f;
  }
  return nullptr;
}

bool Control::DialogKey(int, ShiftState) { return false; }

bool Control::DialogChar(char32_t) { return false; }

bool Control::WantsKey(int) const { return false; }

void Control::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}

void Control::MouseMove(ShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(*this, shift, x, y);
}

void Control::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}

void Control::Click() {
  if (OnClick) OnClick(*this);
}

void Control::DblClick() {
  if (OnDblClick) OnDblClick(*this);
}

void Control::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(*this);
}

void Control::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(*this);
}

void Control::KeyDown(int& key, ShiftState shift) {
  if (OnKeyDown) OnKeyDown(*this, key, shift);
}

void Control::KeyUp(int& key, ShiftState shift) {
  if (OnKeyUp) OnKeyUp(*this, key, shift);
}

void Control::KeyPress(char32_t& key) {
  if (OnKeyPress) OnKeyPress(*this, key);
}

bool Control::RouteKeyPress(QKeyEvent* event) {
  Form* form = ParentForm();
  // The form previews only when KeyPreview is on and it is not itself the target, so it never sees
  // one key twice.
  Control* preview = form && form != this && form->KeyPreview() ? form : nullptr;
  const ShiftState shift = ShiftFromQt(event->modifiers());
  int key = VirtualKeyFromQt(event->key(), event->modifiers());
  if (key != 0) {
    if (preview) {
      preview->KeyDown(key, shift);
      // Any handler setting key to 0 consumes it; if the form's OnKeyDown does this, the control's
      // KeyDown never runs.
      if (key == 0) return true;
    }
    KeyDown(key, shift);
    if (key == 0) return true;
    // Only unconsumed dialog-set keys that the control does not want are broadcast, so Return
    // typed on any control can reach a default button.
    if (form && IsDialogKeyCode(key) && !WantsKey(key) && form->BroadcastDialogKey(key, shift)) return true;
  }
  // The character stage runs for the same event even when the key-down stage left the key
  // unconsumed.
  char32_t ch = CharFromKey(event->key(), event->modifiers(), event->text());
  if (ch != 0) {
    if (preview) {
      preview->KeyPress(ch);
      if (ch == 0) return true;
    }
    KeyPress(ch);
    if (ch == 0) return true;
    // An accelerator gets the character only when the control does not take characters or Alt is
    // held, so Alt+O still works inside an Edit.
    if (form && (!WantsChars() || (shift & ssAlt)) && form->BroadcastDialogChar(ch)) return true;
  }
  return false;
}

bool Control::RouteKeyRelease(QKeyEvent* event) {
  Form* form = ParentForm();
  Control* preview = form && form != this && form->KeyPreview() ? form : nullptr;
  const ShiftState shift = ShiftFromQt(event->modifiers());
  int key = VirtualKeyFromQt(event->key(), event->modifiers());
  if (key == 0) return false;
  if (preview) {
    preview->KeyUp(key, shift);
    if (key == 0) return true;
  }
  KeyUp(key, shift);
  // Unconsumed key-ups are not broadcast to the form.
  return key == 0;
}

bool Control::event(QEvent* event) {
  // The scope keeps the form's busy count raised for the whole event, so a Release during a
  // handler deletes the form only after the handler returns.
  Form::HandlerScope scope(ParentForm());
  bool handled = true;
  // handled stays true unless QWidget::event returns inside Guard.
  Application::Guard([&] { handled = QWidget::event(event); });
  return handled;
}

void Control::paintEvent(QPaintEvent* event) {
  // The whole kept picture is repainted, but only the dirty rectangle is copied to the screen.
  PaintKept();
  QPainter p(this);
  p.drawImage(event->rect(), canvas_.Image(), event->rect());
}

void Control::mousePressEvent(QMouseEvent* event) {
  MouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  // A left press arms a click, and a release on this control fires it.
  if (button == MouseButton::Left) clickPending_ = true;
  const QPoint p = event->position().toPoint();
  MouseDown(button, ShiftFromQt(event->modifiers(), event->buttons()), p.x(), p.y());
  event->accept();
}

void Control::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(ShiftFromQt(event->modifiers(), event->buttons()), p.x(), p.y());
  event->accept();
}

void Control::mouseReleaseEvent(QMouseEvent* event) {
  MouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  const QPoint p = event->position().toPoint();
  if (button == MouseButton::Left && clickPending_) {
    clickPending_ = false;
    // Releasing outside the rectangle cancels the click, but MouseUp still fires, after any Click.
    if (rect().contains(p)) Click();
  }
  MouseUp(button, ShiftFromQt(event->modifiers(), event->buttons()), p.x(), p.y());
  event->accept();
}

void Control::mouseDoubleClickEvent(QMouseEvent* event) {
  MouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  const QPoint p = event->position().toPoint();
  // DblClick comes before a second MouseDown flagged ssDouble; no click is armed here, so the
  // following release gives no Click.
  if (button == MouseButton::Left) DblClick();
  MouseDown(button, ShiftFromQt(event->modifiers(), event->buttons()) | ssDouble, p.x(), p.y());
  event->accept();
}

void Control::enterEvent(QEnterEvent*) { MouseEnter(); }

void Control::leaveEvent(QEvent*) { MouseLeave(); }

void Control::keyPressEvent(QKeyEvent* event) {
  RouteKeyPress(event);
  // The event is accepted so that the parent widget does not route the key a second time.
  event->accept();
}

void Control::keyReleaseEvent(QKeyEvent* event) {
  RouteKeyRelease(event);
  event->accept();
}

}  // namespace ui
