/*
 * Each setter that can change the extent of the text calls Fit and then repaints; Fit resizes only
 * while AutoSize is on.
 */
#include "ui/Label.h"

namespace ui {

Label::Label(QWidget* parent) : Control(parent) { Fit(); }

void Label::SetCaption(const std::string& caption) {
  // An unchanged caption skips both the refit and the repaint.
  if (caption == caption_) return;
  caption_ = caption;
  Fit();
  update();
}

void Label::SetAlignment(Alignment alignment) {
  alignment_ = alignment;
  update();
}

void Label::SetWordWrap(bool on) {
  wordWrap_ = on;
  Fit();
  update();
}

void Label::SetTransparent(bool on) {
  transparent_ = on;
  SetSeeThrough(on);
  update();
}

void Label::SetAutoSize(bool on) {
  autoSize_ = on;
  Fit();
}

unsigned Label::Format() const {
  return TextFormatOf(alignment_) | (wordWrap_ ? TextFormat::WordBreak : 0u);
}

void Label::Fit() {
  if (!autoSize_) return;
  ImageCanvas& c = KeptCanvas();
  c.SetFont(GetFont());
  // Width 0 lets the measured width follow the text. While wrapping, the current width bounds the
  // wrap and only the height changes.
  Rect r(0, 0, wordWrap_ ? Width() : 0, 0);
  // An empty caption is measured as " ", so a blank label keeps the height of one line.
  c.DrawText(caption_.empty() ? std::string_view(" ") : std::string_view(caption_), r,
             Format() | TextFormat::CalcRect);
  resize(wordWrap_ ? Width() : r.Width(), r.Height());
}

void Label::Paint(Canvas& canvas) {
  // A transparent label skips Control's background.
  if (!transparent_) Control::Paint(canvas);
  canvas.SetFont(GetFont());
  canvas.SetBrushStyle(BrushStyle::Clear);
  Rect r = ClientRect();
  canvas.DrawText(caption_, r, Format());
}

}  // namespace ui
