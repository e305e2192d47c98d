// Pixel mappings, the rectangular, Smith and polar grids and the response-axis labels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/NumberFormat.h"
#include "base/Numbers.h"
#include "display/ChartView.h"
#include "display/DrawingPlane.h"
#include "display/ViewProperties.h"
#include "model/Range.h"
#include "traces/FormatMath.h"
#include "traces/Measurement.h"
#include "traces/MemoryTrace.h"

namespace {

// The sweep mode the stimulus axis follows: the channel's, except that a time-domain axis is
// always linear.
int AxisSweepMode(const TMeasurement& trace, const TRange* range) {
  if (trace.IsTransformActive()) return TRange::Lin;
  // Without a range the stimulus axis is linear as well; any mode other than Lin, Segm or Log
  // passes through and is left unmapped by MakeAxis and StimulusToX.
  return range ? range->SweepMode : TRange::Lin;
}

// Grid loops never run longer than this, whatever the numbers.
constexpr int kMaxGridLines = 10000;

// A full scale usable as a divisor of the circular grids: at least 0.001, and 0.001 when it
// is no number at all.
double CircularFullScale(double f) {
  if (!std::isfinite(f)) return 0.001;
  return std::max(f, 0.001);
}

}  // namespace

// Maps a trace's stimuli onto PlotRect's width from its first and last points. Scale is pixels per
// stimulus unit for linear and segment sweeps and pixels per decade for log sweeps: a width of 500
// from 1e6 to 1e8 on a log axis gives 500 / log10(100) = 250 pixels per decade. A start and stop
// that are nearly equal, or a log start of zero, give Scale 0, so every value inside the span
// lands on the left edge.
TDrawingPlane::TAxis TDrawingPlane::MakeAxis(const TMeasurement& trace) const {
  TAxis axis;
  axis.Trace = &trace;
  const int n = trace.GetPointCount();
  // A trace without points returns before Empty is cleared, with F0, F1, Mode and Scale left as
  // TAxis initialises them.
  if (n <= 0) return axis;
  axis.Empty = false;
  axis.F0 = trace.GetPointStimulus(0);
  axis.F1 = trace.GetPointStimulus(n - 1);
  axis.Mode = AxisSweepMode(trace, Range);
  const double w = PlotRect.Width();
  if (axis.Mode == TRange::Lin || axis.Mode == TRange::Segm) {
    // Linear example: a width of 500 from 1e6 to 11e6 gives 5e-5 pixels per unit, so 6e6 maps 250
    // pixels in.
    axis.Scale = NearlyEqual(axis.F1, axis.F0) ? 0.0 : w / (axis.F1 - axis.F0);
  } else if (axis.Mode == TRange::Log) {
    axis.Scale = (axis.F0 == 0.0 || NearlyEqual(axis.F1, axis.F0)) ? 0.0 : w / std::log10(axis.F1 / axis.F0);
  }
  return axis;
}

// Caches the last axis in axis_, keyed only on the trace's address. While axisKept_ is set, a
// repeat call for the same trace reuses it even if the trace's points or PlotRect have changed
// meanwhile, so axisKept_ may be on only while those hold still. With it off, every call rebuilds
// the axis.
const TDrawingPlane::TAxis& TDrawingPlane::Axis(const TMeasurement& trace) const {
  if (!axisKept_ || axis_.Trace != &trace) axis_ = MakeAxis(trace);
  return axis_;
}

// Values at or below the first stimulus pin to the left edge, and values past the last one pin to
// the right edge. In between, the offset is rounded to the nearest pixel by adding 0.5 before
// TruncSat; with the linear example, 6e6 gives Left + 250. An empty axis or an unmapped mode gives
// the left edge.
int TDrawingPlane::StimulusToX(const TMeasurement& trace, double v) const {
  const TAxis& axis = Axis(trace);
  if (axis.Empty) return PlotRect.Left;
  switch (axis.Mode) {
    case TRange::Lin:
    case TRange::Segm:
      if (v <= axis.F0) return PlotRect.Left;
      if (v > axis.F1) return PlotRect.Right;
      return PlotRect.Left + TruncSat((v - axis.F0) * axis.Scale + 0.5);
    case TRange::Log:
      if (v <= axis.F0) return PlotRect.Left;
      if (v > axis.F1) return PlotRect.Right;
      return PlotRect.Left + TruncSat(std::log10(v / axis.F0) * axis.Scale + 0.5);
    default:
      return PlotRect.Left;
  }
}

// Returns each point's pixel column. Within a paint it reuses the previous list when the key and
// PlotRect both match; the key holds the range, the point count, the group-delay format and, under
// a transform, the time axis. The reference stays valid only until the next call that misses,
// since that call overwrites paintStimulusX_.
const std::vector<int>& TDrawingPlane::XPixels(const TMeasurement& trace) {
  const int n = std::max(trace.GetPointCount(), 0);
  TStimulusKey key;
  key.Range = trace.Range;
  key.Count = n;
  key.GroupDelay = trace.TraceFormat == fmtGroupDelay;
  key.Transform = trace.IsTransformActive();
  // The time-axis fields enter the key only while a transform is on; otherwise they keep the key's
  // defaults.
  if (key.Transform) {
    key.TimeStart = trace.GetTimeAxisStart();
    key.TimeStop = trace.GetTimeAxisStop();
    key.TimeCount = trace.TimeData.size();
  }
  // Within a paint (the axis is kept only then) a trace over the same stimuli as the last trace
  // takes its list; the axis of the two is then the same as well.
  if (axisKept_ && paintStimulusKept_ && key == paintStimulusKey_ && paintStimulusPlot_ == PlotRect) {
    return paintStimulusX_;
  }
  // On a miss, the stimuli go into the shared scratch buffer that XPixelsOfScratch reads; the
  // memory-trace overload fills the same buffer.
  stimulusScratch_.resize(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) stimulusScratch_[static_cast<size_t>(j)] = trace.GetPointStimulus(j);
  paintStimulusX_ = XPixelsOfScratch(trace);
  paintStimulusKey_ = key;
  paintStimulusPlot_ = PlotRect;
  // The stored list counts as reusable only if it was built while the axis was kept, so a list
  // built outside a paint is never taken up by the first trace of the next paint.
  paintStimulusKept_ = axisKept_;
  return paintStimulusX_;
}

// Columns for a memory trace: its own stimuli placed on the live trace's axis, so both line up.
// This path skips the per-paint shortcut and goes straight to the list cache.
const std::vector<int>& TDrawingPlane::XPixels(const TMeasurement& trace, const TMemoryTrace& memory) {
  const int n = std::max(memory.GetPointCount(), 0);
  stimulusScratch_.resize(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) stimulusScratch_[static_cast<size_t>(j)] = memory.GetPointStimulus(j);
  return XPixelsOfScratch(trace);
}

// Keeps a most-recently-used list of at most kXPixelLists computed column lists. An entry matches
// only if PlotRect, the axis and every stimulus are equal bit for bit. A hit moves to the back and
// is returned; a miss evicts the front entry when the list is full and computes a fresh one. The
// returned reference points into xPixels_, which the next call may reorder or grow.
const std::vector<int>& TDrawingPlane::XPixelsOfScratch(const TMeasurement& trace) {
  const TAxis& axis = Axis(trace);
  const std::vector<double>& s = stimulusScratch_;
  // Same bits, same pixels: the stimuli are compared as stored, so a NaN matches itself.
  auto sameAs = [&](const TXPixels& kept) {
    return kept.Plot == PlotRect && kept.Empty == axis.Empty && kept.Mode == axis.Mode &&
           std::memcmp(&kept.F0, &axis.F0, sizeof(double)) == 0 && std::memcmp(&kept.F1, &axis.F1, sizeof(double)) == 0 &&
           std::memcmp(&kept.Scale, &axis.Scale, sizeof(double)) == 0 && kept.Stimulus.size() == s.size() &&
           (s.empty() || std::memcmp(kept.Stimulus.data(), s.data(), s.size() * sizeof(double)) == 0);
  };
  // The search runs from the back, where the latest entries are; the i-- > 0 form also ends at
  // once on an empty list.
  for (size_t i = xPixels_.size(); i-- > 0;) {
    if (!sameAs(xPixels_[i])) continue;
    // std::rotate moves the hit to the back and keeps the others in order, so the front is always
    // the longest unused entry.
    if (i + 1 != xPixels_.size()) std::rotate(xPixels_.begin() + static_cast<std::ptrdiff_t>(i),
                                              xPixels_.begin() + static_cast<std::ptrdiff_t>(i) + 1, xPixels_.end());
    return xPixels_.back().X;
  }
  if (xPixels_.size() >= kXPixelLists) xPixels_.erase(xPixels_.begin());
  TXPixels& fresh = xPixels_.emplace_back();
  fresh.Plot = PlotRect;
  fresh.Empty = axis.Empty;
  fresh.Mode = axis.Mode;
  fresh.F0 = axis.F0;
  fresh.F1 = axis.F1;
  fresh.Scale = axis.Scale;
  fresh.Stimulus = s;
  fresh.X.resize(s.size());
  // Each point goes through StimulusToX, so cached columns clamp and round exactly as single
  // lookups do.
  for (size_t j = 0; j < s.size(); ++j) fresh.X[j] = StimulusToX(trace, s[j]);
  return fresh.X;
}

// Maps a response value to a row. The top value sits DataWidth/4 below PlotRect.Top, and each unit
// of value moves (Height - DataWidth) / full scale pixels down. With Top 10, height 400, DataWidth
// 8, top value 0 and full scale 80, that is 4.9 pixels per unit, so -40 lands at 196 + 2 + 10 =
// 208.
int TDrawingPlane::ValueToYUnclamped(const TMeasurement& trace, double v) const {
  const double t = trace.GetTopValue();
  const double f = trace.GetFullScale();
  const double h = PlotRect.Height() - DataWidth;
  return TruncSat((t - v) * (h / f) + 0.5) + DataWidth / 4 + PlotRect.Top;
}

int TDrawingPlane::ValueToY(const TMeasurement& trace, double v) const {
  // Off-scale values stop one pixel outside the frame on either side, so a clamped point lies just
  // beyond the frame rather than at any distance.
  return std::clamp(ValueToYUnclamped(trace, v), PlotRect.Top - 1, PlotRect.Bottom + 1);
}

// Picks a 1-2-5 grid step. p is the power of ten at or below the span, and the span's ratio d to p
// selects a tenth, a fifth, a half or all of p, giving 4 to 10 steps across the span. A span of
// 7.3e6 gives p 1e6, d 7.3 and step 1e6; a span of 1.5e6 gives d 1.5 and step 2e5. A span that is
// not finite or is nearly zero gives 0, which means no grid.
double TDrawingPlane::GridStep(double f1, double f0) {
  const double c = std::fabs(f1 - f0);
  if (!std::isfinite(c) || NearlyZero(c)) return 0.0;
  const double p = std::pow(10.0, std::trunc(std::floor(std::log10(c))));
  const double d = c / p;
  if (d <= 1) return 0.1 * p;
  if (d <= 2) return 0.2 * p;
  if (d <= 5) return 0.5 * p;
  return p;
}

// Returns the smallest multiple of step not below value: step 1e6 and value 2.3e6 give 3e6.
double TDrawingPlane::RoundUpToMultiple(double step, double value) { return step * std::ceil(value / step); }

// Tests for strictly inside, so a point on the circle counts as outside. The squares are taken in
// 64 bits, since pixel differences near the int limits would overflow when squared.
bool TDrawingPlane::IsInsideCircle(int px, int py, int cx, int cy, int r) {
  const int64_t dx = int64_t{px} - cx;
  const int64_t dy = int64_t{py} - cy;
  return dx * dx + dy * dy < int64_t{r} * r;
}

// Draws divisions - 1 evenly spaced horizontal lines, then vertical lines on the sweep mode's
// stimulus grid. For circular formats it draws nothing and returns false. Otherwise it returns
// true, even when the trace has no points and only the horizontal lines were drawn.
bool TDrawingPlane::DrawCartesianGrid(const TMeasurement& trace) {
  if (IsCircularFormat(trace.TraceFormat)) return false;
  ui::Canvas& canvas = PaintCanvas();
  canvas.SetPen(ui::Pen{ViewProperties->GetGridColor(), GridWidth, ui::PenStyle::Solid});
  canvas.SetBrushStyle(ui::BrushStyle::Clear);
  const int k = GridWidth;
  const int divisions = std::max(1, View->GetDivisions());
  const int64_t h = PlotRect.Height();
  for (int i = 1; i < divisions; ++i) {
    // h is 64-bit, so i * h cannot overflow. With height 400 and 10 divisions the lines fall 40,
    // 80 and so on up to 360 pixels below Top; the frame's own edges get no line.
    const int y = static_cast<int>(i * h / divisions) + PlotRect.Top;
    DrawLine(k, PlotRect.Left, y, PlotRect.Right, y);
  }

  const int n = trace.GetPointCount();
  if (n <= 0) return true;
  const double f0 = trace.GetPointStimulus(0);
  const double f1 = trace.GetPointStimulus(n - 1);
  switch (AxisSweepMode(trace, Range)) {
    case TRange::Lin:
    case TRange::Segm: {
      const double s = GridStep(f1, f0);
      if (s == 0.0) break;
      // Counted in doubles: far from zero the multiples of s may not be representable as ints.
      const double first = std::floor(f0 / s) + 1;
      const double end = std::ceil(f1 / s);
      int lines = 0;
      for (double i = first; i < end && lines < kMaxGridLines; i += 1, ++lines) {
        const int x = StimulusToX(trace, i * s);
        DrawLine(k, x, PlotRect.Bottom, x, PlotRect.Top);
      }
      break;
    }
    case TRange::Log: {
      // log10 of zero or a negative start has no decades to mark.
      if (!(f0 > 0) || !std::isfinite(f0) || !std::isfinite(f1)) break;
      // e is the decade of f0, and f starts at the first multiple of e not below f0. After each
      // line e is re-derived from f, so the step grows tenfold on reaching the next decade. From
      // 2.5e6 to 3e7 this draws 3e6 to 9e6 in steps of 1e6, then 1e7 and 2e7. The 1e-6 nudge keeps
      // an exact power of ten whose log10 rounds just below an integer in the upper decade.
      double e = std::pow(10.0, std::floor(std::log10(f0)));
      double f = RoundUpToMultiple(e, f0);
      for (int lines = 0; f < f1 && lines < kMaxGridLines; ++lines) {
        const int x = StimulusToX(trace, f);
        DrawLine(k, x, PlotRect.Bottom, x, PlotRect.Top);
        f += e;
        e = std::pow(10.0, std::floor(std::log10(f) + 1e-6));
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// Formats divisions + 1 axis numbers with their pixel widths: the top value, then one scale step
// lower per division. Top 10 and 5 per division over 4 divisions give 10, 5, 0, -5 and -10. Within
// a paint the list is reused while the trace, both values (compared bit for bit), the division
// count and the font all match, so the column width and the drawing use identical texts. The next
// call that misses overwrites the returned list.
const std::vector<TDrawingPlane::TScaleNumber>& TDrawingPlane::ScaleNumbers(const TMeasurement& trace) {
  ui::Canvas& canvas = PaintCanvas();
  const double t = trace.GetTopValue();
  const double s = trace.GetScaleDiv();
  const int divisions = std::max(1, View->GetDivisions());
  // The widths do not depend on the colour.
  ui::Font font = canvas.GetFont();
  font.Color = 0;
  // The width of the numbers' column and their drawing read the same list within a paint.
  if (axisKept_ && scaleNumbersKept_ && scaleNumbersTrace_ == &trace && scaleNumbersDivisions_ == divisions &&
      scaleNumbersFont_ == font && std::memcmp(&scaleNumbersTop_, &t, sizeof(double)) == 0 &&
      std::memcmp(&scaleNumbersDiv_, &s, sizeof(double)) == 0)
    return scaleNumbers_;
  scaleNumbers_.clear();
  for (int i = 0; i <= divisions; ++i) {
    TScaleNumber number;
    number.Text = FormatFloat("###0.0##", t - i * s);
    number.Width = canvas.TextWidth(number.Text);
    scaleNumbers_.push_back(std::move(number));
  }
  scaleNumbersTrace_ = &trace;
  scaleNumbersTop_ = t;
  scaleNumbersDiv_ = s;
  scaleNumbersDivisions_ = divisions;
  scaleNumbersFont_ = font;
  // As with the stimulus columns, the list is reusable only if it was built while the axis was
  // kept.
  scaleNumbersKept_ = axisKept_;
  return scaleNumbers_;
}

// Returns the widest number plus one pixel. It is 0 for circular formats, whose numbers
// DrawScaleLabels never prints, and when there is no view to give the division count.
int TDrawingPlane::ScaleLabelColumnWidth(const TMeasurement& trace) {
  if (IsCircularFormat(trace.TraceFormat) || View == nullptr) return 0;
  int width = 0;
  for (const TScaleNumber& number : ScaleNumbers(trace)) width = std::max(width, number.Width);
  return width + 1;
}

// Prints the axis numbers just inside the plot's left edge: the first at the top, the last against
// the bottom and the rest centred on their grid lines. Going down, a label is dropped if it would
// start above the end of the last printed one, run below the frame, reach into the bottom label,
// or be wider than the plot. With Top 0, height 100, 10 divisions and text 14 high, the top label
// ends at 15, so labels 1 and 2 (at 2 and 12) are dropped and label 3 at 22 is printed.
void TDrawingPlane::DrawScaleLabels(const TMeasurement& trace) {
  if (IsCircularFormat(trace.TraceFormat)) return;
  ui::Canvas& canvas = PaintCanvas();
  const TViewProperties& look = *ViewProperties;
  canvas.SetBrush(ui::Brush{look.GetUndegroundColor(), ui::BrushStyle::Solid});
  ui::Font font = canvas.GetFont();
  font.Color = look.GetFontColor();
  canvas.SetFont(font);
  const std::vector<TScaleNumber>& numbers = ScaleNumbers(trace);
  const int h = canvas.TextHeight("H");
  // ScaleNumbers uses at least one division and so returns at least two numbers, which keeps
  // divisions here at 1 or more and yOf from dividing by zero.
  const int divisions = static_cast<int>(numbers.size()) - 1;
  const int64_t height = PlotRect.Height();
  // Divisions lower than a line of text keep a label only where it clears the one above, so
  // that no two numbers are printed over each other; the bottom label takes precedence over
  // the one before it.
  auto yOf = [&](int i) {
    if (i == 0) return PlotRect.Top + 1;
    if (i == divisions) return PlotRect.Bottom - (h + 1);
    // i * height is computed in 64 bits. Subtracting half a text line and half a pixel centres the
    // label on the grid line.
    return TruncSat(static_cast<double>(i * height / divisions + PlotRect.Top) - (h + 1) * 0.5);
  };
  const int bottomTop = yOf(divisions);
  int clear = PlotRect.Top;
  for (int i = 0; i <= divisions; ++i) {
    const TScaleNumber& number = numbers[static_cast<size_t>(i)];
    const int y = yOf(i);
    if (y < clear || y + h > PlotRect.Bottom) continue;
    if (i < divisions && y + h > bottomTop) continue;
    // A number wider than the plot is left out rather than run across its frame.
    if (PlotRect.Left + 1 + number.Width > PlotRect.Right) continue;
    canvas.TextOut(PlotRect.Left + 1, y, number.Text);
    clear = y + h;
  }
}

// Sets the grid pen and a clear brush. Returns the centre and radius of the largest circle centred
// in the plot, with the full scale made usable as a divisor: a 600 by 400 plot at the origin gives
// centre (300, 200) and radius 200.
TDrawingPlane::TCircleGrid TDrawingPlane::BeginCircleGrid(const TMeasurement& trace) {
  ui::Canvas& canvas = PaintCanvas();
  canvas.SetPen(ui::Pen{ViewProperties->GetGridColor(), GridWidth, ui::PenStyle::Solid});
  canvas.SetBrushStyle(ui::BrushStyle::Clear);
  const int w = PlotRect.Width();
  const int h = PlotRect.Height();
  return {PlotRect.Left + w / 2, PlotRect.Top + h / 2, std::min(w, h) / 2, CircularFullScale(trace.GetFullScale())};
}

// Draws the Smith grid inside the outer circle of radius r. r1 is r divided by the full scale, so
// r 200 and full scale 2 give 100 pixels. The vertical line and the arcs are anchored at xo, r1
// from the centre on the side that s picks; format 12 mirrors every horizontal offset through s =
// -1.
void TDrawingPlane::DrawSmithGrid(const TMeasurement& trace) {
  if (!IsSmithFormat(trace.TraceFormat)) return;
  const int k = GridWidth;
  const auto [cx, cy, r, f] = BeginCircleGrid(trace);
  const double r1 = r / f;
  const double s = trace.TraceFormat == 12 ? -1.0 : 1.0;
  const double xo = cx + s * r1;

  // The vertical line through xo, clipped to the outer circle. At full scale 1 it only touches the
  // circle, so DrawClippedLine draws nothing.
  DrawClippedLine(TruncSat(xo), cy - r, TruncSat(xo), cy + r, cx, cy, r);

  static constexpr double kResistance[] = {1.0, 0.5, 1.0 / 3, 1.0 / 6, 0.0, -1.0 / 6, -1.0 / 3};
  for (double v : kResistance) {
    // Each value gives a circle of radius cw = r*v + r1/2 whose edge passes through xo. Circles
    // smaller than r/6 (integer division) are skipped: with r 200 and full scale 2, the values
    // -1/3 and -1/6 give radii -16.7 and 16.7 and are dropped, while 0 gives 50.
    const double cw = r * v + 0.5 * r1;
    if (r / 6 > cw) continue;
    const double a = cx - 2 * v * r * s;
    DrawClippedCircle(TruncSat(a + s * cw), cy, TruncSat(cw), cx, cy, r);
    // Above full scale 1, a second circle of the same radius is centred cw beyond xo, so it too
    // passes through xo.
    if (f > 1) DrawClippedCircle(TruncSat(xo + s * cw), cy, TruncSat(cw), cx, cy, r);
  }

  const double pi = std::acos(-1.0);
  // Five pairs of arcs at theta of 60, 30, 0, -30 and -60 degrees; cos(theta) is never zero for
  // these, so rho stays finite. At full scale 1 and r 200, j = 3 gives rho = 200 * (0.5 + 0.5) =
  // 200.
  for (int j = 1; j <= 5; ++j) {
    const double theta = pi / 2 - j * pi / 6;
    const double q = std::sin(theta) + 1 / f;
    double rho = r * (0.5 * std::cos(theta) + q * q / (2 * std::cos(theta)));
    // Empirical radii that keep the outer arcs readable at large full scales.
    if (j == 4) {
      if (f > 2) {
        rho = (7 / ((f - 2.92) * (f - 2.92) + 7) + 3) * r * 0.1111111;
      } else if (f < 0.3) {
        continue;
      }
    } else if (j == 5) {
      if (f > 1.45) {
        rho = (0.228866 / ((f - 1.45) * (f - 1.45) + 2) + 0.1666666) * r;
      } else if (f < 0.6) {
        continue;
      }
    }
    // Each radius gives one circle centred above and one below the horizontal axis, on the
    // vertical through xo, both clipped to the outer circle.
    DrawClippedCircle(TruncSat(xo), TruncSat(cy - rho), TruncSat(rho), cx, cy, r);
    DrawClippedCircle(TruncSat(xo), TruncSat(cy + rho), TruncSat(rho), cx, cy, r);
  }

  if (f > 1) {
    // Past full scale 1, this adds a clipped circle of radius r1 centred 2*r1 out, so it touches
    // xo, and a whole circle of radius r1 around the centre.
    DrawClippedCircle(TruncSat(cx + 2 * s * r1), cy, TruncSat(r1), cx, cy, r);
    DrawCircle(cx, cy, TruncSat(r1));
  }
  // The horizontal diameter and the outer circle come last, drawn over the clipped arcs.
  DrawLine(k, cx - r, cy, cx + r, cy);
  DrawCircle(cx, cy, r);
}

// Draws rings at a quarter, a half and three quarters of r. Each ring sends spokes out to the rim:
// four from the first, eight from the second, sixteen from the third. The spokes sit at half steps
// (45°; then 22.5° plus multiples of 45°; then 11.25° plus multiples of 22.5°), so no angle
// repeats and each spoke starts at the innermost ring that carries it.
void TDrawingPlane::DrawPolarGrid(const TMeasurement& trace) {
  if (!IsPolarFormat(trace.TraceFormat)) return;
  const int k = GridWidth;
  const auto [cx, cy, r, f] = BeginCircleGrid(trace);
  const double pi = std::acos(-1.0);

  int spokes = 4;
  for (int i = 1; i <= 3; ++i) {
    const int rho = r * i / 4;
    DrawCircle(cx, cy, rho);
    for (int m = 0; m < spokes; ++m) {
      const double alpha = (2 * pi / spokes) * (m + 0.5);
      DrawLine(k, TruncSat(std::cos(alpha) * rho + cx), TruncSat(std::sin(alpha) * rho + cy),
               TruncSat(std::cos(alpha) * r + cx), TruncSat(std::sin(alpha) * r + cy));
    }
    spokes *= 2;
  }
  DrawLine(k, cx, cy - r, cx, cy + r);
  DrawLine(k, cx - r, cy, cx + r, cy);
  // When full scale exceeds 1, a further circle of radius r/f is drawn; full scale 2 and r 200
  // give radius 100.
  const int m1 = TruncSat(r / f);
  if (r > m1) DrawCircle(cx, cy, m1);
  DrawCircle(cx, cy, r);
}

// Draws a whole circle as an arc from its leftmost point back to the same point, with the box
// reaching one pixel further on the right and bottom. A negative radius draws nothing.
void TDrawingPlane::DrawCircle(int x, int y, int r) {
  if (r < 0) return;
  DrawArc(GridWidth, x - r, y - r, x + r + 1, y + r + 1, x - r, y, x - r, y);
}

// Draws only the part of circle (x, y, r) that lies inside the outer circle (cx, cy, R). It draws
// nothing for the outer circle itself, a radius of zero or less, or a circle whose box misses the
// outer circle's box. It draws the whole circle when its box fits in the square inscribed in the
// outer circle, or when it lies wholly inside without crossing. Otherwise it draws the arc between
// the two crossing points.
void TDrawingPlane::DrawClippedCircle(int x, int y, int r, int cx, int cy, int R) {
  if (x == cx && y == cy && r == R) return;
  if (r <= 0 || R <= 0) return;
  // Integer geometry in 64 bits: a circle far outside the plot may have a radius near 2^30.
  const int64_t X = x, Y = y, rr = r, CX = cx, CY = cy, RR = R;
  if (X - rr > CX + RR || X + rr < CX - RR || Y - rr > CY + RR || Y + rr < CY - RR) return;
  // g is the half side of the inscribed square, 141 for R 200.
  const int64_t g = static_cast<int64_t>(RR / std::sqrt(2.0));
  if (X - rr >= CX - g && X + rr <= CX + g && Y - rr >= CY - g && Y + rr <= CY + g) {
    DrawCircle(x, y, r);
    return;
  }

  const double dx = static_cast<double>(CX - X);
  const double dy = static_cast<double>(CY - Y);
  const double d = std::sqrt(dx * dx + dy * dy);
  const double r0 = static_cast<double>(rr);
  const double r2 = static_cast<double>(RR);
  // No two crossings: the circles are concentric (or d is NaN), apart, or one encloses the other.
  // Only the enclosed case draws, and only when this circle is the smaller one with its centre
  // inside.
  if (!(d > 0) || d >= r0 + r2 || d <= std::fabs(r0 - r2)) {
    if (d <= r2 && r < R) DrawCircle(x, y, r);
    return;
  }
  // Crossing points from the centre of (x, y, r) along the line of centres.
  const double a = (r0 * r0 - r2 * r2 + d * d) / (2 * d);
  const double hh = std::sqrt(std::max(0.0, r0 * r0 - a * a));
  const double mx = x + a * dx / d;
  const double my = y + a * dy / d;
  int px = TruncSat(mx + hh * dy / d);
  int py = TruncSat(my - hh * dx / d);
  int qx = TruncSat(mx - hh * dy / d);
  int qy = TruncSat(my + hh * dx / d);
  // Both crossings round to one pixel while the centre lies outside the outer circle, so the
  // circle only grazes it and nothing is drawn.
  if (px == qx && py == qy && !IsInsideCircle(x, y, cx, cy, R)) return;
  bool exchange;
  // The pair is ordered by the axis along which the crossings differ most and by the side of the
  // centre this circle lies on; that order selects which of the two arcs between them DrawArc
  // receives.
  if (std::abs(px - qx) > std::abs(py - qy)) {
    exchange = (y < cy && px > qx) || (y > cy && px < qx);
  } else {
    exchange = (x < cx && py < qy) || (x > cx && py > qy);
  }
  if (exchange) {
    std::swap(px, qx);
    std::swap(py, qy);
  }
  if (r >= 32767) {
    // Too large for the arc primitive: its chord.
    DrawLine(GridWidth, px, py, qx, qy);
  } else {
    DrawArc(GridWidth, x - r, y - r, x + r + 1, y + r + 1, px, py, qx, qy);
  }
}

// Clips a segment to the inside of circle (cx, cy, R); both ends strictly inside draw it whole.
// Otherwise the crossings come from solving |P1 + t(P2 - P1) - C|² = R², a quadratic in t whose qa
// is the squared length. With one end inside, the line runs from that end to the crossing on the
// segment. With both ends outside, it runs between the two crossings only when both lie on the
// segment. A zero-length segment outside draws nothing.
void TDrawingPlane::DrawClippedLine(int x1, int y1, int x2, int y2, int cx, int cy, int R) {
  const bool in1 = IsInsideCircle(x1, y1, cx, cy, R);
  const bool in2 = IsInsideCircle(x2, y2, cx, cy, R);
  if (in1 && in2) {
    DrawLine(GridWidth, x1, y1, x2, y2);
    return;
  }
  // Crossings of the infinite line with the circle.
  const double ex = static_cast<double>(x2) - x1;
  const double ey = static_cast<double>(y2) - y1;
  const double fx = static_cast<double>(x1) - cx;
  const double fy = static_cast<double>(y1) - cy;
  const double qa = ex * ex + ey * ey;
  if (qa == 0) return;
  const double qb = 2 * (fx * ex + fy * ey);
  const double qc = fx * fx + fy * fy - static_cast<double>(R) * R;
  const double disc = qb * qb - 4 * qa * qc;
  // No real crossing, or a single touching point, draws nothing. At full scale 1 the Smith grid's
  // vertical line lies on x = cx + r, where qb² equals 4·qa·qc exactly.
  if (!(disc > 0)) return;
  const double sq = std::sqrt(disc);
  const double t1 = (-qb - sq) / (2 * qa);
  const double t2 = (-qb + sq) / (2 * qa);
  const int i1x = TruncSat(x1 + t1 * ex), i1y = TruncSat(y1 + t1 * ey);
  const int i2x = TruncSat(x1 + t2 * ex), i2y = TruncSat(y1 + t2 * ey);
  const double len2 = qa;
  // A rounded crossing counts as on the segment when it is no further than the segment's length
  // from either end, which holds for points of the line between the ends.
  auto onSegment = [&](int px, int py) {
    const double a1 = (static_cast<double>(px) - x1) * (px - x1) + (static_cast<double>(py) - y1) * (py - y1);
    const double a2 = (static_cast<double>(px) - x2) * (px - x2) + (static_cast<double>(py) - y2) * (py - y2);
    return a1 <= len2 && a2 <= len2;
  };
  if (in1) {
    if (onSegment(i1x, i1y)) {
      DrawLine(GridWidth, x1, y1, i1x, i1y);
    } else if (onSegment(i2x, i2y)) {
      DrawLine(GridWidth, x1, y1, i2x, i2y);
    }
  } else if (in2) {
    if (onSegment(i1x, i1y)) {
      DrawLine(GridWidth, i1x, i1y, x2, y2);
    } else if (onSegment(i2x, i2y)) {
      DrawLine(GridWidth, i2x, i2y, x2, y2);
    }
  } else if (onSegment(i1x, i1y) && onSegment(i2x, i2y)) {
    DrawLine(GridWidth, i1x, i1y, i2x, i2y);
  }
}
