/*
 * Draws a grey frame whose top edge runs through the middle of the caption's line height, then the
 * caption at x 8 on a solid brush in the control's colour, so the frame line behind the text is
 * covered.
 */
#include "ui/GroupBox.h"

namespace ui {

GroupBox::GroupBox(QWidget* parent) : Control(parent) {}

void GroupBox::SetCaption(const std::string& caption) {
  caption_ = caption;
  update();
}

void GroupBox::Paint(Canvas& canvas) {
  Control::Paint(canvas);
  canvas.SetFont(GetFont());
  const int th = canvas.TextHeight("H");
  canvas.SetPen(Pen{clGray, 1, PenStyle::Solid});
  canvas.SetBrushStyle(BrushStyle::Clear);
  canvas.Rectangle(0, th / 2, Width(), Height());
  if (caption_.empty()) return;
  canvas.SetBrush(Brush{Color(), BrushStyle::Solid});
  canvas.TextOut(8, 0, caption_);
}

}  // namespace ui
