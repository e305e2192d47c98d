#include "ui/PaintBox.h"

namespace ui {

PaintBox::PaintBox(QWidget* parent) : Control(parent) {}

// Sets up font and brush colour; everything else is drawn by OnPaint.
void PaintBox::Paint(Canvas& canvas) {
  canvas.SetFont(GetFont());
  canvas.SetBrushColor(Color());
  if (OnPaint) OnPaint(*this);
}

}  // namespace ui
