/*
 * Turns mouse, key and dialog input into clicks of a push button. held_ records that the left
 * button went down on it, and pressed_ whether the face looks pushed, which Paint shows. Key and
 * dialog clicks go through PerformClick, which ignores hidden or disabled buttons. Then Click runs
 * the base click and passes a non-zero ModalResult to the parent form.
 */
#include "ui/Button.h"

#include <QString>

#include "ui/Form.h"

namespace ui {

namespace {

// Only A to Z are folded, so accelerators match case-insensitively for ASCII alone.
char32_t LowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

}  // namespace

char32_t AcceleratorOf(const std::string& caption) {
  // Stops before the last byte, so a trailing '&' has no accelerator, and "&&" is skipped as a
  // literal '&'. Example: "Save &&As &Copy" gives 'c'.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    // The rest is decoded from UTF-8 so that a multi-byte character comes back whole, not as its
    // first byte.
    const QList<uint> ucs = QString::fromUtf8(caption.data() + i + 1, static_cast<qsizetype>(caption.size() - i - 1)).toUcs4();
    return ucs.isEmpty() ? 0 : LowerAscii(static_cast<char32_t>(ucs.front()));
  }
  return 0;
}

Button::Button(QWidget* parent) : Control(parent) { setFocusPolicy(Qt::StrongFocus); }

void Button::SetCaption(const std::string& caption) {
  caption_ = caption;
  update();
}

void Button::SetDefault(bool on) {
  default_ = on;
  update();
}

void Button::PerformClick() {
  if (!isEnabled() || !isVisible()) return;
  Click();
}

void Button::Click() {
  Control::Click();
  // 0 means no modal result; the form is told only after the base click has run.
  if (modalResult_ != 0) {
    if (Form* form = ParentForm()) form->SetModalResult(modalResult_);
  }
}

void Button::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
  if (button == MouseButton::Left) {
    held_ = true;
    pressed_ = true;
    SetFocus();
    update();
  }
  Control::MouseDown(button, shift, x, y);
}

void Button::MouseMove(ShiftState shift, int x, int y) {
  if (held_) {
    const bool inside = rect().contains(x, y);
    if (inside != pressed_) {
      pressed_ = inside;
      update();
    }
  }
  Control::MouseMove(shift, x, y);
}

void Button::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
  if (button == MouseButton::Left) {
    held_ = false;
    pressed_ = false;
    update();
  }
  Control::MouseUp(button, shift, x, y);
}

bool Button::WantsKey(int key) const { return key == vk::Return; }

void Button::KeyDown(int& key, ShiftState shift) {
  Control::KeyDown(key, shift);
  if (key == vk::Space) {
    pressed_ = true;
    update();
  } else if (key == vk::Return) {
    // Return is zeroed, marking it as used, and clicks at once; Space only presses the face and
    // clicks on release in KeyUp.
    key = 0;
    PerformClick();
  }
}

void Button::KeyUp(int& key, ShiftState shift) {
  Control::KeyUp(key, shift);
  if (key == vk::Space && pressed_) {
    pressed_ = false;
    update();
    PerformClick();
  }
}

bool Button::DialogKey(int key, ShiftState shift) {
  // With Shift, Ctrl or Alt held, the key is left to others.
  if (shift & (ssShift | ssCtrl | ssAlt)) return false;
  if ((key == vk::Return && default_) || ((key == vk::Escape || key == vk::Cancel) && cancel_)) {
    PerformClick();
    return true;
  }
  return false;
}

bool Button::DialogChar(char32_t ch) {
  const char32_t acc = AcceleratorOf(caption_);
  // A typed 'S' and a typed 's' both match "&Save"; a caption without an accelerator never
  // matches.
  if (acc == 0 || acc != LowerAscii(ch)) return false;
  PerformClick();
  return true;
}

void Button::Paint(Canvas& canvas) {
  Control::Paint(canvas);
  const int w = Width();
  const int h = Height();
  const TColor light = clWhite;
  const TColor dark = clGray;
  int inset = 0;
  // A black frame marks the default or focused button, and the bevel then moves one pixel inwards.
  if (default_ || Focused()) {
    canvas.SetPen(Pen{clBlack, 1, PenStyle::Solid});
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.Rectangle(0, 0, w, h);
    inset = 1;
  }
  const TColor topLeft = pressed_ ? dark : light;
  const TColor bottomRight = pressed_ ? light : dark;
  canvas.SetPen(Pen{topLeft, 1, PenStyle::Solid});
  canvas.MoveTo(inset, h - 1 - inset);
  canvas.LineTo(inset, inset);
  canvas.LineTo(w - 1 - inset, inset);
  canvas.SetPen(Pen{bottomRight, 1, PenStyle::Solid});
  canvas.LineTo(w - 1 - inset, h - 1 - inset);
  // LineTo leaves out its end pixel, so ending at inset - 1 draws the bottom-left corner. With w
  // 75, h 23 and inset 0, the bottom edge covers x 74 down to 0 on row 22.
  canvas.LineTo(inset - 1, h - 1 - inset);
  ui::Font f = GetFont();
  if (!isEnabled()) f.Color = clGray;
  canvas.SetFont(f);
  canvas.SetBrushStyle(BrushStyle::Clear);
  const int shift = pressed_ ? 1 : 0;
  Rect r(shift, shift, w + shift, h + shift);
  canvas.DrawText(caption_, r, TextFormat::SingleLine | TextFormat::VCenter | TextFormat::Center);
}

}  // namespace ui
