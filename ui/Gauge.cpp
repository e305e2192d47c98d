/*
 * Implements the gauge: each setter stores its value and calls update() to schedule a repaint, the
 * range setters keep Min at most Max and pull Progress back inside the range, and Paint draws the
 * outline, then the filled part in the fore colour, then the percentage. The percentage is whole
 * and truncated, and it is 0 when Min equals Max.
 */
#include "ui/Gauge.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace ui {

Gauge::Gauge(QWidget* parent) : Control(parent) {}

void Gauge::SetKind(Kind kind) {
  kind_ = kind;
  update();
}

void Gauge::SetMinValue(int value) {
  min_ = value;
  // Raising Min past Max drags Max along, so the range never inverts: Min set to 150 with Max 100
  // gives 150..150 and Progress 150.
  if (max_ < min_) max_ = min_;
  progress_ = std::clamp(progress_, min_, max_);
  update();
}

void Gauge::SetMaxValue(int value) {
  max_ = value;
  if (min_ > max_) min_ = max_;
  progress_ = std::clamp(progress_, min_, max_);
  update();
}

void Gauge::SetProgress(int value) {
  value = std::clamp(value, min_, max_);
  // A value that is unchanged after clamping skips the repaint.
  if (value == progress_) return;
  progress_ = value;
  update();
}

int Gauge::PercentDone() const {
  if (max_ == min_) return 0;
  // The product is taken in 64 bits so that (Progress - Min) * 100 cannot overflow int. Example:
  // Progress 33 in 0..200 gives 3300 / 200 = 16.
  return static_cast<int>(static_cast<long long>(progress_ - min_) * 100 / (max_ - min_));
}

void Gauge::SetForeColor(TColor color) {
  fore_ = color;
  update();
}

void Gauge::SetBackColor(TColor color) {
  back_ = color;
  update();
}

void Gauge::SetShowText(bool on) {
  showText_ = on;
  update();
}

void Gauge::Paint(Canvas& canvas) {
  Control::Paint(canvas);
  const int w = Width();
  const int h = Height();
  // The fraction done runs from 0 to 1, for example 0.5 for Progress 50 in 0..100.
  const double done = max_ == min_ ? 0.0 : static_cast<double>(progress_ - min_) / (max_ - min_);
  canvas.SetPen(Pen{clBlack, 1, PenStyle::Solid});
  canvas.SetBrush(Brush{back_, BrushStyle::Solid});
  Rect filled;
  if (kind_ == Kind::Pie) {
    canvas.Ellipse(0, 0, w, h);
    if (done > 0) {
      canvas.SetBrushColor(fore_);
      // A full gauge fills the whole ellipse, because the end point would otherwise land back on
      // the 12 o'clock start point.
      if (done >= 1.0) {
        canvas.Ellipse(0, 0, w, h);
      } else {
        // Clockwise from 12 o'clock: the pie runs counter-clockwise from the end point to 12.
        const double a = std::numbers::pi / 2 - done * 2 * std::numbers::pi;
        const int cx = w / 2;
        const int cy = h / 2;
        const int ex = cx + static_cast<int>(std::lround(std::cos(a) * w));
        const int ey = cy - static_cast<int>(std::lround(std::sin(a) * h));
        canvas.Pie(0, 0, w, h, ex, ey, cx, 0);
      }
    }
  } else {
    canvas.Rectangle(0, 0, w, h);
    if (kind_ == Kind::HorizontalBar) {
      // The fill stays inside the one-pixel border. Width 102 with done 0.5 gives Rect(1, 1, 51,
      // h-1), which is 50 columns, rounded down.
      filled = Rect(1, 1, 1 + static_cast<int>((w - 2) * done), h - 1);
    } else {
      // The vertical bar fills from the bottom edge upward.
      filled = Rect(1, h - 1 - static_cast<int>((h - 2) * done), w - 1, h - 1);
    }
    canvas.SetBrushColor(fore_);
    canvas.FillRect(filled);
  }
  if (!showText_) return;
  const std::string text = std::to_string(PercentDone()) + "%";
  ui::Font f = GetFont();
  canvas.SetBrushStyle(BrushStyle::Clear);
  Rect r = ClientRect();
  const unsigned format = TextFormat::SingleLine | TextFormat::VCenter | TextFormat::Center;
  if (kind_ == Kind::Pie) {
    canvas.SetFont(f);
    canvas.DrawText(text, r, format);
    return;
  }
  // The text reads in the back colour over the filled part and in the fore colour elsewhere.
  f.Color = fore_;
  canvas.SetFont(f);
  canvas.DrawText(text, r, format);
  // At 0 % the filled rectangle is empty, so the second, clipped pass is skipped.
  if (!filled.IsEmpty()) {
    f.Color = back_;
    canvas.SetFont(f);
    // The clip limits the back-colour copy of the text to the filled part.
    canvas.SetClipRect(filled);
    Rect r2 = ClientRect();
    canvas.DrawText(text, r2, format | TextFormat::NoClip);
    canvas.ClearClip();
  }
}

}  // namespace ui
