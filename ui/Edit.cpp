/*
 * Wraps a QLineEdit child that fills the control and feeds its events back through Control's
 * routing. An event filter on the line editor runs key events through RouteKeyPress and
 * RouteKeyRelease first, so a consumed key never reaches the editor. The filter replays mouse
 * buttons as the control's own mouse handlers before the editor moves its caret. Text changes fire
 * OnChange and focus changes fire OnEnter and OnExit, each inside a Form::HandlerScope and
 * Application::Guard.
 */
#include "ui/Edit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

#include "ui/Application.h"
#include "ui/Form.h"

namespace ui {

Edit::Edit(QWidget* parent) : Control(parent), edit_(new QLineEdit(this)) {
  // clWhite differs from the default clBtnFace, so this already calls Edit::LookChanged.
  SetColor(clWhite);
  edit_->installEventFilter(this);
  edit_->setGeometry(rect());
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    Form::HandlerScope scope(ParentForm());
    Application::Guard([this] {
      if (OnChange) OnChange(*this);
    });
  });
  // Applies the palette and font even when SetColor changed nothing.
  LookChanged();
}

std::string Edit::Text() const { return edit_->text().toStdString(); }

void Edit::SetText(const std::string& text) { edit_->setText(QString::fromStdString(text)); }

// With a selection this is its start; without one it is the caret.
int Edit::SelStart() const { return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition(); }

void Edit::SetSelStart(int position) {
  edit_->deselect();
  edit_->setCursorPosition(position);
}

int Edit::SelLength() const { return edit_->hasSelectedText() ? edit_->selectionLength() : 0; }

void Edit::SetSelLength(int length) {
  const int start = SelStart();
  // Zero or less collapses to a caret: a selection from 3 of length 4 with SetSelLength(0) leaves
  // the caret at 3.
  if (length <= 0) {
    SetSelStart(start);
    return;
  }
  edit_->setSelection(start, length);
}

std::string Edit::SelText() const { return edit_->selectedText().toStdString(); }

void Edit::SetSelText(const std::string& text) { edit_->insert(QString::fromStdString(text)); }

void Edit::SelectAll() { edit_->selectAll(); }

void Edit::PasteFromClipboard() { edit_->paste(); }

bool Edit::ReadOnly() const { return edit_->isReadOnly(); }

void Edit::SetReadOnly(bool on) { edit_->setReadOnly(on); }

void Edit::SetBorder(bool on) { edit_->setFrame(on); }

// Beside the text only: the line editor centres the text in its height itself, and a margin
// above and below takes the height the descenders need (an underscore would not show).
void Edit::SetTextMargin(int pixels) { edit_->setTextMargins(pixels, 0, pixels, 0); }

void Edit::SetAlignment(Alignment alignment) {
  Qt::Alignment a = Qt::AlignVCenter;
  // Text is always centred vertically; only the horizontal part follows the alignment.
  a |= alignment == Alignment::Center ? Qt::AlignHCenter : alignment == Alignment::Right ? Qt::AlignRight : Qt::AlignLeft;
  edit_->setAlignment(a);
}

void Edit::LookChanged() {
  QPalette p = edit_->palette();
  // Base is the field background, taken from the control's Color; Text comes from the font colour.
  p.setColor(QPalette::Base, ToQColor(Color()));
  p.setColor(QPalette::Text, ToQColor(GetFont().Color));
  edit_->setPalette(p);
  edit_->setFont(GetFont().ToQFont());
}

// The arrows stay with the editor to move the caret; Tab, Return and Escape are still offered to
// the form.
bool Edit::WantsKey(int key) const { return key == vk::Left || key == vk::Right || key == vk::Up || key == vk::Down; }

bool Edit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return false;
  Form::HandlerScope scope(ParentForm());
  // consumed stays true, swallowing the event, unless Filter returns inside Guard.
  bool consumed = true;
  Application::Guard([&] { consumed = Filter(event); });
  return consumed;
}

bool Edit::Filter(QEvent* event) {
  switch (event->type()) {
    // Returning true when routing consumed the key keeps it from the line editor.
    case QEvent::KeyPress: return RouteKeyPress(static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease: return RouteKeyRelease(static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      // The edit's own mouse events, then the line editor's caret and selection handling.
      auto* me = static_cast<QMouseEvent*>(event);
      // The copy takes the accept() calls of Control's mouse handlers, leaving the original
      // event's state to the editor; positions match because the editor fills the control from (0,
      // 0).
      QMouseEvent copy(me->type(), me->position(), me->globalPosition(), me->button(), me->buttons(), me->modifiers());
      switch (event->type()) {
        case QEvent::MouseButtonPress: mousePressEvent(&copy); break;
        case QEvent::MouseButtonRelease: mouseReleaseEvent(&copy); break;
        default: mouseDoubleClickEvent(&copy); break;
      }
      // Returning false lets the editor handle the same event for its caret and selection.
      return false;
    }
    case QEvent::FocusIn:
      if (OnEnter) OnEnter(*this);
      return false;
    case QEvent::FocusOut:
      if (OnExit) OnExit(*this);
      return false;
    default: return false;
  }
}

// Keeps the editor filling the control, which the mouse position replay relies on.
void Edit::resizeEvent(QResizeEvent*) { edit_->setGeometry(rect()); }

// Keys the line editor left unhandled bubble up here; they were routed already.
void Edit::keyPressEvent(QKeyEvent* event) { event->accept(); }

void Edit::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

}  // namespace ui
