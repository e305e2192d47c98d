// The texts around the plot: label texts, title rows, the stimulus row and the label rows.
#include <algorithm>
#include <cmath>

#include "base/Colors.h"
#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "display/ChartText.h"
#include "display/ChartView.h"
#include "display/DrawingPlane.h"
#include "display/ViewProperties.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "model/RunMode.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"

namespace {

// Bounds of the loops over axis numbers, whatever numbers a hostile scale hands in.
constexpr int kMaxAxisNumbers = 1000;

// Changes only the colour of the canvas's current font, keeping its name and size, by copying the
// font, editing it and setting it back.
void SetLabelFontColor(ui::Canvas& canvas, TColor color) {
  ui::Font font = canvas.GetFont();
  font.Color = color;
  canvas.SetFont(font);
}

// A zero-size rectangle at the point where a text would have stood, so a left-out text keeps its
// position but has nothing to click.
TScreenRect EmptyAt(int x, int y) { return TScreenRect{x, y, x, y}; }

std::string FrequencyText(double mhz) { return ChartText::WithUnit(mhz * 1e6, ukFrequency); }

// Up to six decimals with no grouping and no trailing zeros, e.g. 2.5 gives "2.5" and 1200 gives
// "1200".
std::string AxisNumber(double v) { return FormatFloat("###0.######", v); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Label texts

void TDrawingPlane::PrepareLabels() {
  // Without a view or a range every text keeps its previous value.
  if (View == nullptr || Range == nullptr) return;
  const TRange& r = *Range;
  const TMeasurement* active = ActiveTrace();

  CalStatusText = View->GetCalibrationStatusShort();
  CaptionText = View->GetMeasCaption();

  // The time texts are rebuilt only while the active trace has a transform; otherwise they keep
  // their last values, and DrawLabelRows does not show that row.
  if (active != nullptr && active->IsTransformActive()) {
    double first = 0.0;
    double second = 0.0;
    if (View->GetTimeCenterPriority()) {
      TimeFirstName = ChartLabelWords[cwCenter];
      TimeSecondName = ChartLabelWords[cwSpan];
      first = View->GetTransformCenterInUnit();
      second = View->GetTransformSpanInUnit();
    } else {
      TimeFirstName = ChartLabelWords[cwStart];
      TimeSecondName = ChartLabelWords[cwStop];
      first = active->GetTimeAxisStart();
      second = active->GetTimeAxisStop();
    }
    // With no scanner module the values are shown as metric lengths.
    const int unit = ScannerModule != nullptr ? ScannerModule->MetricSystem : TScannerModule::UnitMetres;
    switch (unit) {
      case TScannerModule::UnitSeconds:
        // The value is multiplied by 1e-9 before it is formatted as a time, e.g. 5 becomes 5e-9 s.
        TimeFirstValue = ChartText::WithUnit(first * 1e-9, ukTime);
        TimeSecondValue = ChartText::WithUnit(second * 1e-9, ukTime);
        break;
      case TScannerModule::UnitMetres:
        TimeFirstValue = ChartText::WithUnit(first, ukMetricLength);
        TimeSecondValue = ChartText::WithUnit(second, ukMetricLength);
        break;
      case TScannerModule::UnitFeet:
        TimeFirstValue = ChartText::WithUnit(first, ukImperialLength);
        TimeSecondValue = ChartText::WithUnit(second, ukImperialLength);
        break;
      // Any other unit leaves both time values as they were.
      default:
        break;
    }
  }
  TimeSpare.clear();

  // The port texts are rebuilt only while FOMState is set, which is also the only case in which
  // DrawLabelRows draws them.
  if (r.FOMState) {
    Port1Name = "Port1:";
    Port2Name = "Port2:";
    PortStartName = ChartLabelWords[cwStart];
    PortStopName = ChartLabelWords[cwStop];
    Port1StartValue = FrequencyText(r.GetPortFrequency(0, r.MinFrequency));
    Port1StopValue = FrequencyText(r.GetPortFrequency(0, r.MaxFrequency));
    Port2StartValue = FrequencyText(r.GetPortFrequency(1, r.MinFrequency));
    Port2StopValue = FrequencyText(r.GetPortFrequency(1, r.MaxFrequency));
    AdjustName = ChartLabelWords[cwAdjust];
    // FOMAdjPort 1 reads port 1's adjustment value; any other value reads port 0's.
    AdjustValue = FrequencyText(r.GetFOMAdjValue(r.FOMAdjPort == 1 ? 1 : 0));
  }

  const bool low = ScannerModule != nullptr && ScannerModule->Attenuator20dB;
  PowerLevelText = ChartLabelWords[low ? cwLow : cwHigh];
  // In a segment sweep the start comes from the first segment and the stop from the last. The
  // count check keeps an empty list from reading segment -1, and such a sweep falls back to the
  // plain range.
  if (r.SweepMode == TRange::Segm && r.GetSegmentCount() > 0) {
    StimFirstName = ChartLabelWords[cwStart];
    StimSecondName = ChartLabelWords[cwStop];
    StimFirstValue = FrequencyText(r.GetSegmentStart(0));
    StimSecondValue = FrequencyText(r.GetSegmentStop(r.GetSegmentCount() - 1));
    PointsText = IntToText(r.GetTotalSegmentPoints());
    // When each segment has its own IFBW there is no single value to show, so the text is empty.
    IfbwText = r.SegmentListIFBW ? std::string() : ChartText::WithUnit(r.CommonIFBW, ukFrequency);
  } else {
    if (r.FreqCenterPriority) {
      StimFirstName = ChartLabelWords[cwCenter];
      StimSecondName = ChartLabelWords[cwSpan];
      // With MinFrequency 100 and MaxFrequency 300 (MHz) the centre reads 200 MHz and the span 200
      // MHz.
      StimFirstValue = FrequencyText((r.MinFrequency + r.MaxFrequency) / 2);
      StimSecondValue = FrequencyText(r.MaxFrequency - r.MinFrequency);
    } else {
      StimFirstName = ChartLabelWords[cwStart];
      StimSecondName = ChartLabelWords[cwStop];
      StimFirstValue = FrequencyText(r.MinFrequency);
      StimSecondValue = FrequencyText(r.MaxFrequency);
    }
    PointsText = IntToText(r.NPoints);
    IfbwText = ChartText::WithUnit(r.CommonIFBW, ukFrequency);
  }
}

// ---------------------------------------------------------------------------------------------
// Title row of a trace: the chart's legend

void TDrawingPlane::DrawTitleRow(TMeasurement& trace) {
  ui::Canvas& cv = PaintCanvas();
  const int h = LineHeight;
  const int s = cv.TextWidth(" ");
  const int c = View != nullptr && View->GetShowCaption() ? 1 : 0;
  // There is one row per trace, pushed down one row when the caption is shown; e.g. with the
  // caption shown, TraceIndex 2 and h 16, y = 3*16+1 = 49.
  const int y = (c + trace.TraceIndex) * h + 1;
  THotArea* areas = trace.TitleHotAreas;
  const TColor color = ViewProperties->GetMainColor(trace.TraceIndex);
  const TColor background = ViewProperties->GetUndegroundColor();

  // The title area's right edge is set only after the status text, so the area covers everything
  // drawn up to there.
  areas[0].Rect.Left = PlotRect.Left;
  areas[0].Rect.Top = y;
  areas[0].Rect.Bottom = y + h;

  // The trace name in the colours of the trace number: the active trace inverted.
  const bool active = IsActiveTrace(trace);
  // The active trace's title is inverted: the background colour on a filled box in the trace
  // colour.
  SetLabelFontColor(cv, active ? background : color);
  cv.SetBrush(ui::Brush{active ? color : background, ui::BrushStyle::Solid});
  // A narrow chart shows the row's texts from the left as far as each fits whole: a text cut by
  // the edge reads as another value ("0.0 dE"). What is left out has nothing to click.
  const int rowEnd = PlotRect.Right;
  int x = PlotRect.Left;
  bool full = false;
  // Once a text fails to fit, full stays set, so every later text is skipped even if it is
  // shorter; the row never leaves a gap and then goes on further right.
  auto fits = [&](const std::string& text) {
    full = full || x + cv.TextWidth(text) > rowEnd;
    return !full;
  };
  const std::string title = ChartLabelWords[cwTr] + IntToText(trace.TraceIndex + 1);
  if (fits(title)) {
    cv.TextOut(PlotRect.Left, y, title);
    x = PlotRect.Left + cv.TextWidth(title) + s;
  }

  SetLabelFontColor(cv, color);
  cv.SetBrush(ui::Brush{background, ui::BrushStyle::Solid});

  auto box = [&](int index, const std::string& text) {
    if (!fits(text)) {
      // A left-out box still gets a zero-size rectangle at the current x, so stale click areas
      // from an earlier wider paint do not remain.
      areas[index].Rect = EmptyAt(x, y);
      return;
    }
    const ui::Rect r = DrawTextBox(x, y, areas[index].Hover, text);
    areas[index].Rect = ToScreenRect(r);
    x = r.Right + s;
  };
  // The measurement mode name is offered only in service mode or IsVorlaMode; otherwise slot 1 is
  // emptied.
  if (IsServiceEnabled() || IsVorlaMode())
    box(1, trace.GetMeasModeName());
  else
    areas[1].Rect = EmptyAt(x, y);
  box(2, trace.GetFormatCaption());
  const std::string unit = trace.GetResponseUnitText();
  // A circular format shows its full scale in slot 3 and gives slot 4 an empty text; a rectangular
  // one shows the scale per division with "/" and the reference value.
  if (IsCircularFormat(trace.TraceFormat)) {
    box(3, FormatFloat("###0.0### ", trace.GetFullScale()) + unit);
    box(4, std::string());
  } else {
    box(3, FormatFloat("###0.0### ", trace.GetScaleDiv()) + unit + "/");
    box(4, FormatFloat("###0.0### ", trace.GetRefValue()) + unit);
  }

  // The processing in force, in a fixed order.
  std::string status;
  // Empty words are dropped, and words are joined with single spaces, so the brackets never hold
  // stray blanks.
  auto word = [&status](const std::string& w) {
    if (w.empty()) return;
    if (!status.empty()) status += ' ';
    status += w;
  };
  const TRange* range = trace.Range;
  if (trace.IsGatingActive()) word(ChartLabelWords[cwGat]);
  if (trace.ElectricalDelay != 0.0) word(ChartLabelWords[cwDel]);
  if (trace.Smoothing) word(ChartLabelWords[cwSmo]);
  if (trace.EnableMaxHold) word(ChartLabelWords[cwMaxHold]);
  if (trace.PhaseOffset != 0.0) word(ChartLabelWords[cwPhO]);
  if (trace.ConversionOn) word(trace.GetConversionLabel());
  // MeasMode 0 adds the view's calibration method name for the trace's port.
  if (trace.MeasMode == 0 && View != nullptr) word(View->GetCalibrationMethodName(trace.Port));
  if (range != nullptr) {
    if (range->IsPortExtensionActive()) word(ChartLabelWords[cwPxt]);
    if (range->IsEmbeddingActive()) word(ChartLabelWords[cwEmb]);
    if (range->IsDeembeddingActive()) word(ChartLabelWords[cwDmb]);
    if (range->ZConvEnabled) word("Z0");
  }
  if (trace.DataMath != 4) word(trace.GetDataMathCaption());
  if (!status.empty()) {
    const std::string text = "[" + status + "]";
    if (fits(text)) {
      cv.TextOut(x, y, text);
      x += cv.TextWidth(text) + s;
    }
  }
  // The title's click area ends after the last text drawn, including the trailing space.
  areas[0].Rect.Right = x;

  const int memories = trace.Memories != nullptr ? trace.Memories->GetCount() : 0;
  if (memories > 0) {
    const std::string text = ChartLabelWords[cwMem] + "[" + IntToText(memories) + "]";
    const int w = cv.TextWidth(text);
    // The memory count is right-aligned and drawn only where it is strictly narrower than the room
    // left after the row; it has no click area.
    if (w < PlotRect.Right - x) cv.TextOut(PlotRect.Right - w, y, text);
  }
}

// ---------------------------------------------------------------------------------------------
// Stimulus row

void TDrawingPlane::DrawStimulusAxis(const TMeasurement& trace) {
  ui::Canvas& cv = PaintCanvas();
  const ui::Rect& row = StimulusRowRect;
  const TColor rowColor = ViewProperties->GetXAxisColor();
  cv.SetPen(ui::Pen{rowColor, 1, ui::PenStyle::Solid});
  cv.SetBrush(ui::Brush{rowColor, ui::BrushStyle::Solid});
  // The whole row is filled in the axis colour before any number is drawn, erasing the previous
  // paint.
  cv.FillRect(row);

  const int W = PlotRect.Width();
  // The brush is set to clear even on this early return, so later drawing does not fill behind its
  // texts.
  if (W <= 0 || PlotRect.Height() <= 0 || Range == nullptr) {
    cv.SetBrushStyle(ui::BrushStyle::Clear);
    return;
  }
  const int n = trace.GetPointCount();

  // Each synthesizer boundary is drawn as a red bar between points b and b+1; a boundary whose
  // next point is out of range is skipped.
  if (IsServiceEnabled() && !trace.IsTransformActive()) {
    cv.SetBrush(ui::Brush{ui::clRed, ui::BrushStyle::Solid});
    for (int i = 0; i < Range->GetSynthBoundaryCount(); ++i) {
      const int b = Range->GetSynthBoundaryPoint(i);
      if (b < 0 || b + 1 >= n) continue;
      cv.Rectangle(StimulusToX(trace, trace.GetPointStimulus(b)), row.Top,
                   StimulusToX(trace, trace.GetPointStimulus(b + 1)), row.Bottom);
    }
  }

  SetLabelFontColor(cv, ViewProperties->GetFontColor());
  cv.SetBrushStyle(ui::BrushStyle::Clear);
  // With no points both ends are 0, and the labels below are skipped.
  const double f0 = n > 0 ? trace.GetPointStimulus(0) : 0.0;
  const double f1 = n > 0 ? trace.GetPointStimulus(n - 1) : 0.0;

  // The start shows if it fits in the client area, and the stop only if the start is shown and at
  // least a character's width clears between them. E.g. with Left 50, wa 30, CharWidth 8, Right
  // 400 and wb 40, the stop goes at 359, which is at least 88, so it shows. The outputs bound the
  // log-sweep labels.
  auto endLabels = [&](int* leftEdge, int* rightPos) {
    // The stop's number only where it clears the start's.
    const std::string a = AxisNumber(f0);
    const std::string b = AxisNumber(f1);
    const int wa = cv.TextWidth(a);
    const int wb = cv.TextWidth(b);
    const bool showA = row.Left + wa <= client_.Right;
    const bool showB = showA && row.Right - 1 - wb >= row.Left + wa + CharWidth;
    if (showA) cv.TextOut(row.Left, row.Top, a);
    if (showB) cv.TextOut(row.Right - 1 - wb, row.Top, b);
    if (leftEdge != nullptr) *leftEdge = row.Left + (showA ? wa : 0);
    if (rightPos != nullptr) *rightPos = showB ? row.Right - 1 - wb : row.Right;
  };

  if (n > 0 && std::isfinite(f0) && std::isfinite(f1)) {
    if (Range->SweepMode == TRange::Lin || Range->SweepMode == TRange::Segm) {
      const double step = GridStep(f1, f0);
      // p is the pixel distance of one grid step; e.g. step 100 over a span of 1000 on W 500 gives
      // p = 50.
      const int p = std::isfinite(step) && !NearlyZero(step) ? TruncSat(step * W / (f1 - f0) + 0.5) : 0;
      const double k0 = std::ceil(f0 / step);
      const double k1 = std::floor(f1 / step);
      if (NearlyZero(step) || NearlyZero(f1 - f0) || p <= 0 || !(k1 - k0 < kMaxAxisNumbers)) {
        // Too narrow a plot or span to space the numbers: the two ends alone.
        endLabels(nullptr, nullptr);
      } else {
        // l becomes the smallest multiple with l*p at least twice the widest number's width; e.g.
        // p 50 and widest 60 give l = 3 (150 ≥ 120). Numbers are then drawn every l steps.
        int l = 1;
        const int count = static_cast<int>(k1 - k0);
        for (int j = 0; j <= count; ++j) {
          const int tw = cv.TextWidth(AxisNumber((k0 + j) * step));
          while (static_cast<long long>(l) * p < 2LL * tw) ++l;
        }
        const double big = l * step;
        const double m0 = std::ceil(f0 / big);
        const int bigCount = static_cast<int>(std::floor(f1 / big) - m0);
        for (int j = 0; j <= bigCount; ++j) {
          const double v = (m0 + j) * big;
          const std::string text = AxisNumber(v);
          const int tw = cv.TextWidth(text);
          const int x = StimulusToX(trace, v);
          // A number is drawn only when its centred text lies wholly within the row.
          if (x - tw / 2 >= row.Left && x + tw / 2 <= row.Right) cv.TextOut(x - tw / 2, row.Top, text);
        }
      }
    } else if (Range->SweepMode == TRange::Log) {
      // The two ends are drawn first; e then tracks the right edge of the last label and r the
      // stop label's left, which every middle label must clear.
      int e = 0;
      int r = 0;
      endLabels(&e, &r);
      if (f0 > 0 && f1 > f0) {
        const int tenth = W / 10;
        // d is the decade of f0, and v is the first multiple of d at or above f0; e.g. f0 = 3e5
        // gives d = 1e5 and v = 3e5, then 4e5 to 9e5, and at 1e6 d becomes 1e6.
        double d = std::pow(10.0, std::floor(std::log10(f0)));
        double v = std::ceil(f0 / d) * d;
        for (int guard = 0; v < f1 && guard < kMaxAxisNumbers; ++guard) {
          const std::string text = AxisNumber(v);
          const int tw = cv.TextWidth(text);
          const int left = StimulusToX(trace, v) - tw / 2;
          const int right = left + tw;
          // A label needs a tenth of the plot width clear of the previous label and of the stop
          // label.
          if (e + tenth < left && right < r - tenth) {
            cv.TextOut(left, row.Top, text);
            e = right;
          }
          v += d;
          // The small bias keeps a sum that lands just under a power of ten, from rounding, in the
          // new decade.
          d = std::pow(10.0, std::floor(std::log10(v) + 1e-6));
        }
      }
    }
  }

  // Where the sweep is, while a sweep is slow enough to watch.
  if (View != nullptr && View->GetSlowSweep()) {
    // An index outside the range or the points leaves the mark at the plot's centre.
    const int i = Range->LastPointIndex;
    const int count = Range->GetCount();
    int x = PlotRect.Left + W / 2;
    if (i >= 0 && i < count && i < n) {
      // With no stimulus span the position is interpolated by index; e.g. W 600, i 50, count 101
      // and Left 40 give x = 340.
      if (f1 - f0 > 0)
        x = StimulusToX(trace, trace.GetPointStimulus(i));
      else if (count > 1)
        x = TruncSat(static_cast<double>(W) * i / (count - 1) + PlotRect.Left);
    }
    const int a = cv.TextHeight("H") / 2;
    const int b = PlotRect.Bottom - 1;
    // A downward triangle with its tip on the plot's bottom line and a size of half the text
    // height.
    const ui::Point triangle[3] = {ui::Point(x, b), ui::Point(x + a, b - a), ui::Point(x - a, b - a)};
    cv.SetPen(ui::Pen{ViewProperties->GetFontColor(), 1, ui::PenStyle::Solid});
    cv.SetBrushStyle(ui::BrushStyle::Clear);
    cv.Polygon(triangle, 3);
  }
}

// ---------------------------------------------------------------------------------------------
// Caption, bottom, time-domain and frequency-offset rows

void TDrawingPlane::DrawLabelRows() {
  ui::Canvas& cv = PaintCanvas();
  // The font is reset from the view properties, undoing colour changes made by the other rows.
  cv.SetFont(ui::Font(ViewProperties->GetFontName(), ViewProperties->GetFontSize(), ViewProperties->GetFontColor()));
  cv.SetBrushStyle(ui::BrushStyle::Clear);
  const int h = LineHeight;
  const int w = CharWidth;
  const int W = PlotRect.Width();
  const int clientBottom = cv.Height();
  // Draws a text box and records it as the click area of the given LabelHotAreas slot.
  auto box = [&](int index, int x, int y, const std::string& text) {
    const ui::Rect r = DrawTextBox(x, y, LabelHotAreas[static_cast<size_t>(index)].Hover, text);
    LabelHotAreas[static_cast<size_t>(index)].Rect = ToScreenRect(r);
    return r;
  };

  // Caption, cut to the plot's width.
  std::string caption = ChartText::Cut(CaptionText, w > 0 && W > 0 ? W / w : 0);
  while (!caption.empty() && cv.TextWidth(caption) > W) caption = ChartText::Cut(caption, ChartText::Length(caption) - 1);
  // A shown but empty caption still gets a click area over the whole caption row.
  if (View != nullptr && View->GetShowCaption()) {
    if (!caption.empty())
      box(1, PlotRect.Left + W / 2 - cv.TextWidth(caption) / 2, 1, caption);
    else
      LabelHotAreas[1].Rect = TScreenRect{PlotRect.Left, 1, PlotRect.Right, 1 + h};
  } else {
    LabelHotAreas[1].Rect = TScreenRect{};
  }

  // A row with a name and a value at each end ("Start 1 MHz ... Stop 3 GHz"). Where the ends
  // would meet, the names are left out first, then the second value: every text shows whole or
  // not at all, and what is left out has nothing to click. Gives the free stretch between the
  // ends, a character away from each; none once the names are left out, so that what stands
  // between the ends goes before the names do.
  struct TFree {
    int Left;
    int Right;
  };
  auto ends = [&](const int (&areas)[4], int y, const std::string& firstName, const std::string& firstValue,
                  const std::string& secondName, const std::string& secondValue) {
    const long long fn = cv.TextWidth(firstName);
    const long long fv = cv.TextWidth(firstValue);
    const long long sn = cv.TextWidth(secondName);
    const long long sv = cv.TextWidth(secondValue);
    const long long room = static_cast<long long>(PlotRect.Right) - PlotRect.Left;
    // Names show only if all four texts plus three character gaps fit; e.g. room 400, w 8 and
    // widths 40, 60, 40, 60 need 224, so they fit.
    const bool names = fn + w + fv + w + sn + w + sv <= room;
    const bool second = names || fv + w + sv <= room;
    const bool first = second || fv <= room;
    // All four areas are cleared first, so whatever is left out below has nothing to click.
    for (int k = 0; k < 4; ++k) LabelHotAreas[static_cast<size_t>(areas[k])].Rect = TScreenRect{};
    TFree free{PlotRect.Left, PlotRect.Right};
    if (first) {
      const int x = names ? box(areas[0], PlotRect.Left, y, firstName).Right + w : PlotRect.Left;
      free.Left = box(areas[1], x, y, firstValue).Right + w;
    }
    if (second) {
      const ui::Rect v = box(areas[3], PlotRect.Right - static_cast<int>(sv), y, secondValue);
      free.Right = names ? box(areas[2], v.Left - w - static_cast<int>(sn), y, secondName).Left - w : v.Left - w;
    }
    // Without names there is no free stretch, so the bottom row's status items are all left out.
    if (!names) free.Right = free.Left;
    return free;
  };

  // Bottom row: the stimulus limits at both ends, the channel's state between them.
  const int y = clientBottom - h;
  const TFree bottom = ends({2, 3, 8, 9}, y, StimFirstName, StimFirstValue, StimSecondName, StimSecondValue);

  AveragingText.clear();
  // The averaging text reads count/factor, and it stays empty when averaging is off.
  if (Range != nullptr && Range->AverageEnabled)
    AveragingText = IntToText(Range->AverageCount) + "/" + IntToText(Range->AverageFactor);
  const int o = bottom.Left;
  const long long u = static_cast<long long>(bottom.Right) - o;
  const long long C = cv.TextWidth(CalStatusText);
  const long long P = cv.TextWidth(PointsText);
  const long long I = cv.TextWidth(IfbwText);
  const long long L = cv.TextWidth(PowerLevelText);
  const long long A = cv.TextWidth(AveragingText);
  int items = 0;
  double g = 0;
  // Items are dropped from the last while the free stretch is too narrow, averaging needing a
  // non-empty text. The remaining room is split into items+1 equal gaps; e.g. u 500, C+P+I+L 300,
  // A 40 and w 8 pass the first test (500 > 388), giving g = 160/6 ≈ 26.7 and a gap of 27.
  if (u > C + P + I + L + A + 6LL * w && A > 0) {
    items = 5;
    g = (u - (C + P + I + L + A)) / 6.0;
  } else if (u > C + P + I + L + 5LL * w) {
    items = 4;
    g = (u - (C + P + I + L)) * 0.2;
  } else if (u > C + P + I + 4LL * w) {
    items = 3;
    g = (u - (C + P + I)) * 0.25;
  } else if (u > C + P + 3LL * w) {
    items = 2;
    g = (u - (C + P)) / 3.0;
  } else if (u > C + 2LL * w) {
    items = 1;
    g = (u - C) * 0.5;
  }
  const int gap = TruncSat(g + 0.5);
  const std::string* texts[5] = {&CalStatusText, &PointsText, &IfbwText, &PowerLevelText, &AveragingText};
  // The averaging text has no click slot (-1), so it is drawn without recording an area.
  const int areaOf[5] = {0, 5, 6, 7, -1};
  int x = o + gap;
  for (int k = 0; k < 5; ++k) {
    if (k < items) {
      ui::Rect r;
      if (areaOf[k] >= 0)
        r = box(areaOf[k], x, y, *texts[k]);
      else
        r = DrawTextBox(x, y, false, *texts[k]);
      x = r.Right + gap;
    } else if (areaOf[k] >= 0) {
      // Left out on a narrow chart: nothing there to click.
      LabelHotAreas[static_cast<size_t>(areaOf[k])].Rect = TScreenRect{};
    }
  }

  // Time-domain row.
  const TMeasurement* active = ActiveTrace();
  if (active != nullptr && active->IsTransformActive()) {
    // The time-domain row sits directly above the bottom row.
    const int yt = clientBottom - 2 * h;
    const TFree time = ends({10, 11, 13, 14}, yt, TimeFirstName, TimeFirstValue, TimeSecondName, TimeSecondValue);
    LabelHotAreas[12].Rect = TScreenRect{};
    // Slot 12 gets a click point at the free stretch's left only when that stretch is wider than
    // TimeSpare.
    if (time.Right - time.Left > cv.TextWidth(TimeSpare)) LabelHotAreas[12].Rect = EmptyAt(time.Left, yt);
  } else {
    // The row is not shown: its texts cannot be clicked.
    for (int k = 10; k <= 14; ++k) LabelHotAreas[static_cast<size_t>(k)].Rect = TScreenRect{};
  }

  // Frequency-offset rows.
  if (Range != nullptr && Range->FOMState) {
    // The port rows start one line below the plot, one row per port.
    const int y1 = PlotRect.Bottom + h;
    const std::string* starts[2] = {&Port1StartValue, &Port2StartValue};
    const std::string* stops[2] = {&Port1StopValue, &Port2StopValue};
    const std::string* names[2] = {&Port1Name, &Port2Name};
    for (int port = 0; port < 2; ++port) {
      // The start, then the stop and the adjustment where each clears what is drawn already.
      const int yr = y1 + port * h;
      const std::string start = *names[port] + " " + PortStartName + " " + *starts[port];
      // A port whose start text does not fit skips its whole row, including the stop and the
      // adjustment.
      if (PlotRect.Left + cv.TextWidth(start) > PlotRect.Right) continue;
      const int startEnd = DrawTextBox(PlotRect.Left, yr, false, start).Right;
      const std::string stop = PortStopName + " " + *stops[port];
      // If the stop is not drawn, stopStart stays at the right edge, so the adjustment may use
      // that room.
      int stopStart = PlotRect.Right;
      if (PlotRect.Right - cv.TextWidth(stop) >= startEnd + w)
        stopStart = DrawTextBox(PlotRect.Right - cv.TextWidth(stop), yr, false, stop).Left;
      // The adjustment is centred only on the adjusted port's row and needs a character's
      // clearance from both the start and the stop.
      if (Range->FOMAdjust && Range->FOMAdjPort == port) {
        const std::string adjust = AdjustName + " " + AdjustValue;
        const int x = (PlotRect.Left + PlotRect.Right - cv.TextWidth(adjust)) / 2;
        if (x >= startEnd + w && x + cv.TextWidth(adjust) + w <= stopStart) DrawTextBox(x, yr, false, adjust);
      }
    }
  }
}
