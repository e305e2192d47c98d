/*
 * Each drawing entry point appends one Call through Add, which stamps it with the pen, brush, font
 * and clip in force before the entry point fills in the fields of its kind. Tests then read the
 * calls back in order through Calls or CallsOf. No pixels are produced anywhere.
 */
#include "ui/RecordingCanvas.h"

namespace ui {

// The fixed metrics are owned by metrics_ and given to the canvas by pointer, so text is measured
// at lineHeight by charWidth per character.
RecordingCanvas::RecordingCanvas(int width, int height, int lineHeight, int charWidth)
    : width_(width), height_(height), metrics_(std::make_unique<FakeFontMetrics>(lineHeight, charWidth)) {
  SetMetrics(metrics_.get());
}

// The reference points into calls_ and holds only until the next Add, since emplace_back may
// reallocate.
RecordingCanvas::Call& RecordingCanvas::Add(Op op) {
  Call& c = calls_.emplace_back();
  c.op = op;
  c.pen = GetPen();
  c.brush = GetBrush();
  c.font = GetFont();
  c.clip = ClipRect();
  return c;
}

// Copies the matching calls; an empty vector when none match.
std::vector<RecordingCanvas::Call> RecordingCanvas::CallsOf(Op op) const {
  std::vector<Call> out;
  for (const Call& c : calls_) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

void RecordingCanvas::DoPolyline(const Point* points, size_t count) {
  Add(Op::Polyline).points.assign(points, points + count);
}

void RecordingCanvas::DoPolygon(const Point* points, size_t count) {
  Add(Op::Polygon).points.assign(points, points + count);
}

void RecordingCanvas::DoShape(Shape shape, const Rect& r, int cornerW, int cornerH) {
  // Any shape other than Rectangle or Ellipse is recorded as RoundRect.
  const Op op = shape == Shape::Rectangle ? Op::Rectangle : shape == Shape::Ellipse ? Op::Ellipse : Op::RoundRect;
  Call& c = Add(op);
  c.rect = r;
  c.cornerW = cornerW;
  c.cornerH = cornerH;
}

void RecordingCanvas::DoFillRect(const Rect& r) { Add(Op::FillRect).rect = r; }

void RecordingCanvas::DoArc(ArcKind kind, const Rect& r, double startDeg, double spanDeg) {
  Call& c = Add(kind == ArcKind::Arc ? Op::Arc : Op::Pie);
  c.rect = r;
  c.startDeg = startDeg;
  c.spanDeg = spanDeg;
}

void RecordingCanvas::DoText(int x, int y, std::string_view text, int underline) {
  Call& c = Add(Op::Text);
  c.points = {Point(x, y)};
  c.text.assign(text);
  c.underline = underline;
}

void RecordingCanvas::Draw(int x, int y, const QImage& image, std::optional<TColor> transparent) {
  Call& c = Add(Op::Draw);
  c.points = {Point(x, y)};
  // A 10 by 4 image drawn at (3, 5) records Rect::FromSize(3, 5, 10, 4); the image's pixels are
  // not kept.
  c.rect = Rect::FromSize(x, y, image.width(), image.height());
  c.transparent = transparent;
}

void RecordingCanvas::StretchDraw(const Rect& dest, const QImage&) { Add(Op::StretchDraw).rect = dest; }

void RecordingCanvas::CopyRect(const Rect& dest, const QImage&, const Rect& src, RasterOp op) {
  Call& c = Add(Op::CopyRect);
  c.rect = dest;
  c.source = src;
  c.rop = op;
}

// Nothing is drawn, so there is nothing to read back.
TColor RecordingCanvas::Pixel(int, int) const { return clInvalid; }

void RecordingCanvas::SetPixel(int x, int y, TColor color) {
  Call& c = Add(Op::SetPixel);
  c.points = {Point(x, y)};
  c.color = color;
}

}  // namespace ui
