// Marker flags, the marker table and the drag readout.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/Colors.h"
#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "display/ChartText.h"
#include "display/ChartView.h"
#include "display/DrawingPlane.h"
#include "display/ViewProperties.h"
#include "model/Range.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/TraceStatistics.h"

namespace {

constexpr int kSectionGap = 4;

void SetMarkerFontColor(ui::Canvas& canvas, TColor color) {
  ui::Font font = canvas.GetFont();
  font.Color = color;
  canvas.SetFont(font);
}

// The number a marker shows: its tag + 1, "R" for the reference marker.
std::string MarkerName(int tag) { return tag == TMarker::ReferenceTag ? std::string("R") : IntToText(tag + 1); }

int ArgumentDigits() { return ViewProperties != nullptr ? ViewProperties->ArgumentDigits : 8; }
int ValueDigits() { return ViewProperties != nullptr ? ViewProperties->ValueDigits : 5; }

}  // namespace

// A trace's marker table: its rows, the band its bandwidth search found, and its sizes.
struct TDrawingPlane::TTableContent {
  // One row of the table.
  struct TRow {
    enum Kind { Marker, Text } kind = Text;
    bool gap = false;           // a section starts here
    std::string text;           // Text rows: the whole row; Marker rows: the label
    TMarker* marker = nullptr;  // Marker rows
    bool valueOnly = false;
    std::string argumentText;   // Marker rows: the readouts, made once
    std::string valueText;
  };
  std::vector<TRow> rows;
  TBandResult band;
  bool reference = false;
  int widthWithArgument = 0;
  int widthWithoutArgument = 0;
  std::vector<int> rowEnds;  // each row's bottom below the table's top, gaps included
  int Height() const { return rowEnds.empty() ? 0 : rowEnds.back(); }
  // The height of the rows that fit above the plot's bottom from this top.
  int VisibleHeight(int top, int bottom) const {
    int shown = 0;
    for (const int end : rowEnds) {
      if (top + end > bottom) break;
      shown = end;
    }
    return shown;
  }
};

namespace {

using TTableContent = TDrawingPlane::TTableContent;
using TTableRow = TDrawingPlane::TTableContent::TRow;

// A labelled row: the label padded to six characters, a blank, the value.
TTableRow Labelled(const std::string& label, const std::string& value, bool gap = false) {
  TTableRow row;
  row.text = ChartText::PadRight(label, 6) + " " + value;
  row.gap = gap;
  return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Marker flag

void TDrawingPlane::DrawMarker(TMeasurement& trace, TMarker& marker) {
  ui::Canvas& cv = PaintCanvas();
  const int h = cv.TextHeight("H");
  const TColor c = ViewProperties->GetMainColor(trace.TraceIndex);
  const int W = PlotRect.Width();
  const int H = PlotRect.Height();

  std::string text = MarkerName(marker.Tag);
  if (marker.Tracking) {
    if (marker.MarkerSearch == 0)
      text = ChartLabelWords[cwMax];
    else if (marker.MarkerSearch == 1)
      text = ChartLabelWords[cwMin];
    else if (marker.MarkerSearch >= 2 && marker.MarkerSearch <= 5)
      text = ChartLabelWords[cwPk];
  }
  const int tw = cv.TextWidth(text);
  const int half = tw / 2;
  const int x = PlotRect.Left + TruncSat(W * marker.RelativeX + 0.5);
  const double fullScale = trace.GetFullScale();
  int flagLeft = 0;
  int flagTop = 0;
  bool nearBottom = false;
  const bool circular = IsCircularFormat(trace.TraceFormat);
  if (!marker.ValueHoldsData) {
    // A marker over no data points at no value: on a rectangular chart its flag stands on the
    // stimulus edge, on a circular one (no stimulus edge) it has none.
    if (circular) {
      marker.FlagBelow = false;
      marker.FlagRect = TScreenRect{};
      marker.StimulusMarkRect = TScreenRect{};
      return;
    }
    const int yc = std::max(PlotRect.Top, PlotRect.Bottom);
    flagLeft = std::clamp(x, PlotRect.Left, std::max(PlotRect.Left, PlotRect.Right)) - half;
    flagTop = yc - 2 * h;
    nearBottom = true;
  } else if (circular) {
    const int r = std::min(W, H) / 2;
    const int cx = PlotRect.Left + W / 2;
    const int cy = PlotRect.Top + H / 2;
    const int dx = std::clamp(TruncSat(marker.PointValue.Re / fullScale * r), -r, r);
    const int dy = std::clamp(TruncSat(marker.PointValue.Im / fullScale * r), -r, r);
    flagLeft = cx + dx - half;
    flagTop = cy - dy - 2 * h;
  } else {
    const double v = (trace.GetTopValue() - marker.Value) / fullScale;
    const int y = PlotRect.Top + TruncSat(H * v + 0.5);
    const int yc = std::clamp(y, PlotRect.Top, std::max(PlotRect.Top, PlotRect.Bottom));
    flagLeft = std::clamp(x, PlotRect.Left, std::max(PlotRect.Left, PlotRect.Right)) - half;
    flagTop = yc - 2 * h;
    nearBottom = yc > PlotRect.Bottom - 1 - h / 2;
  }
  if (flagTop <= PlotRect.Top) {
    marker.FlagBelow = true;
    flagTop = std::max(PlotRect.Top, flagTop + 2 * h);
  } else {
    marker.FlagBelow = false;
  }
  // A flag keeps inside the plot's frame, off the rows and the traces' numbers around it: one
  // hanging below a point near the bottom of a low plot is lifted, one at either end of the
  // plot is moved in while its triangle still points at the marker; a plot lower or narrower
  // than a flag shows none, and it offers nothing to click.
  const int pointX = flagLeft + half;
  flagTop = std::min(flagTop, PlotRect.Bottom - 2 * h);
  flagLeft = std::max(std::min(flagLeft, PlotRect.Right - tw), PlotRect.Left - 2);
  const bool flagShown = flagTop >= PlotRect.Top && flagLeft + tw <= PlotRect.Right;
  const int flagBottom = flagTop + 2 * h;
  marker.FlagRect = flagShown ? TScreenRect{flagLeft, flagTop, flagLeft + tw, flagBottom} : TScreenRect{};
  if (!flagShown) marker.FlagBelow = false;
  marker.StimulusMarkRect = TScreenRect{x - h / 2, PlotRect.Bottom - 1 - h / 2, x + h / 2, PlotRect.Bottom - 1};

  cv.SetPen(ui::Pen{c, 1, ui::PenStyle::Solid});
  SetMarkerFontColor(cv, c);
  cv.SetBrush(ui::Brush{ViewProperties->GetUndegroundColor(), ui::BrushStyle::Clear});
  if (flagShown) cv.TextOut(flagLeft + 1, marker.FlagBelow ? flagTop + h + 1 : flagTop, text);

  const TMarkerList* list = trace.Markers;
  if (list != nullptr && list->ActiveMarker == marker.Tag && IsActiveTrace(trace))
    cv.SetBrush(ui::Brush{c, ui::BrushStyle::Solid});
  const int m = pointX;
  const int p = cv.TextWidth("H") / 2 + 1;
  if (flagShown && marker.FlagBelow) {
    const ui::Point t[3] = {ui::Point(m, flagTop + 1), ui::Point(m - p, flagTop + h), ui::Point(m + p, flagTop + h)};
    cv.Polygon(t, 3);
  } else if (flagShown) {
    const ui::Point t[3] = {ui::Point(m - p, flagBottom - h), ui::Point(m + p, flagBottom - h),
                            ui::Point(m, flagBottom - 1)};
    cv.Polygon(t, 3);
  }
  if (!nearBottom) {
    const int b = PlotRect.Bottom - 1;
    const ui::Point t[3] = {ui::Point(x - h / 2, b), ui::Point(x + h / 2, b), ui::Point(x, b - h / 2)};
    cv.Polygon(t, 3);
  }
  cv.SetBrushStyle(ui::BrushStyle::Clear);
}

// ---------------------------------------------------------------------------------------------
// Marker table

namespace {

// Side by side with coupled markers, the traces after the first read out their values only,
// beside the first trace's table.
bool ValueOnlyRows(const IChartView& view, const TMeasureList* traces, const TMeasurement& trace) {
  return view.GetMarkerAlign() == IChartView::AlignHor && traces != nullptr && traces->MarkerCouple &&
         trace.TraceIndex > 0 && !view.GetOneMeasurementMarkers();
}

bool TablesOverlap(const TScreenRect& a, const TScreenRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

bool TDrawingPlane::ShowsMarkerTable(const TMeasurement& trace) const {
  return trace.Markers != nullptr && View != nullptr && (IsActiveTrace(trace) || !View->GetOneMeasurementMarkers());
}

namespace {

TTableContent BuildTableContent(ui::Canvas& cv, TMeasurement& trace, bool valueOnly, int h) {
  TTableContent content;
  TMarkerList* list = trace.Markers;
  const int argDigits = ArgumentDigits();
  const int valueDigits = ValueDigits();
  const std::string stimUnit = trace.GetStimulusUnitText();
  const std::string respUnit = trace.GetResponseUnitText();
  const bool reference = list->EnableReference;
  content.reference = reference;
  std::vector<TTableRow>& rows = content.rows;

  auto stim = [&](double v) { return FormatNumberWithUnit(argDigits, stimUnit, v); };
  auto resp = [&](double v) { return FormatNumberWithUnit(valueDigits, respUnit, v); };
  // A readout over nothing with data shows that, not a number.
  const std::string noData = TMarker::NoDataText();
  auto respIf = [&](bool holds, double v) { return holds ? resp(v) : noData; };
  // Label "a-b" of the markers of a range and the width between their stimuli.
  auto rangeRow = [&](int a, int b, bool gap) {
    const TMarker* ma = list->FindMarker(a);
    const TMarker* mb = list->FindMarker(b);
    const double width = ma != nullptr && mb != nullptr ? std::fabs(ma->Argument - mb->Argument) : 0.0;
    return Labelled(MarkerName(a) + "-" + MarkerName(b), stim(width), gap);
  };

  for (int tag = 0; tag < list->GetMarkerCount(); ++tag) {
    TMarker* m = list->FindMarker(tag);
    if (m == nullptr) continue;
    TTableRow row;
    row.kind = TTableRow::Marker;
    row.text = (reference ? std::string("\xCE\x94") : std::string()) + MarkerName(tag);
    row.marker = m;
    row.valueOnly = valueOnly;
    rows.push_back(row);
  }
  if (reference) {
    if (TMarker* r = list->GetReferenceMarker()) {
      TTableRow row;
      row.kind = TTableRow::Marker;
      row.text = "R";
      row.marker = r;
      row.valueOnly = valueOnly;
      rows.push_back(row);
    }
  }
  for (TTableRow& row : rows) {
    if (!row.valueOnly) row.argumentText = row.marker->GetArgumentText();
    row.valueText = row.marker->GetValueText();
  }
  if (list->Statistics) {
    bool gap = true;
    if (list->StatRange) {
      rows.push_back(rangeRow(list->StatStart, list->StatStop, true));
      gap = false;
    }
    const bool holds = list->StatHoldsData;
    rows.push_back(Labelled(ChartLabelWords[cwMean], respIf(holds, list->StatMean), gap));
    rows.push_back(Labelled(ChartLabelWords[cwSDev], respIf(holds, list->StatDeviation)));
    rows.push_back(Labelled(ChartLabelWords[cwPP], respIf(holds, list->StatPeakToPeak)));
  }
  if (list->Flatness) {
    rows.push_back(rangeRow(list->FlatnessStart, list->FlatnessStop, true));
    const bool holds = list->FlatnessHoldsData;
    rows.push_back(Labelled(ChartLabelWords[cwGain], respIf(holds, list->FlatnessGain)));
    rows.push_back(Labelled(ChartLabelWords[cwSlope], respIf(holds, list->FlatnessSlope)));
    rows.push_back(Labelled("+" + ChartLabelWords[cwDev], respIf(holds, list->FlatnessPosDeviation)));
    rows.push_back(Labelled("-" + ChartLabelWords[cwDev], respIf(holds, list->FlatnessNegDeviation)));
  }
  TBandResult& band = content.band;
  if (list->BandwidthSearch) {
    band = list->SearchBandwidth();
    const bool found = band.Found && std::isfinite(band.Low) && std::isfinite(band.High);
    const double low = found ? band.Low : 0.0;
    const double high = found ? band.High : 0.0;
    const double bw = found ? high - low : 0.0;
    const double cent = found ? (high + low) * 0.5 : 0.0;
    // A band of no width has no quality factor to speak of.
    const double q = found && bw != 0.0 && std::isfinite(cent / bw) ? cent / bw : 0.0;
    band.Found = found;
    // Without a value at the reference there is no band to speak of, not a band of zero.
    const bool holds = band.RefHoldsData;
    auto stimIf = [&](double v) { return holds ? stim(v) : noData; };
    rows.push_back(Labelled(ChartLabelWords[cwBW], stimIf(bw), true));
    rows.push_back(Labelled(ChartLabelWords[cwCent], stimIf(cent)));
    rows.push_back(Labelled(ChartLabelWords[cwLowEdge], stimIf(low)));
    rows.push_back(Labelled(ChartLabelWords[cwHighEdge], stimIf(high)));
    rows.push_back(Labelled("Q", holds ? FormatNumberWithUnit(argDigits, "", q) : noData));
    rows.push_back(Labelled(ChartLabelWords[cwLoss], respIf(holds, band.RefLevel)));
  }
  if (list->IsPassbandValid()) {
    const TFilterResult f = list->ComputeFilterStatistics();
    rows.push_back(rangeRow(list->PassbandStart, list->PassbandStop, true));
    rows.push_back(Labelled(ChartLabelWords[cwLoss], respIf(f.HoldsData, f.PassbandMinimum)));
    rows.push_back(Labelled(ChartLabelWords[cwPP], respIf(f.HoldsData, f.PassbandPeakToPeak)));
    if (list->IsStopbandValid()) {
      rows.push_back(rangeRow(list->StopbandStart, list->StopbandStop, false));
      rows.push_back(Labelled(ChartLabelWords[cwRej], respIf(f.HoldsData, f.Rejection)));
    }
  }

  // Measuring pass: the widest row with the markers' stimuli and without them. Only a marker
  // row with its stimulus differs between the two; every other row is measured once for both.
  for (const TTableRow& row : rows) {
    int with = 0;
    int without = 0;
    if (row.kind == TTableRow::Text) {
      with = without = cv.TextWidth(row.text);
    } else if (row.valueOnly) {
      with = without = cv.TextWidth(row.valueText);
    } else {
      const std::string label = ChartText::PadRight(row.text, reference ? 3 : 2) + " ";
      with = cv.TextWidth(label + row.argumentText + " " + row.valueText);
      without = cv.TextWidth(label + row.valueText);
    }
    content.widthWithArgument = std::max(content.widthWithArgument, with);
    content.widthWithoutArgument = std::max(content.widthWithoutArgument, without);
  }
  int end = 0;
  for (const TTableRow& row : rows) {
    end += h + (row.gap ? kSectionGap : 0);
    content.rowEnds.push_back(end);
  }
  return content;
}

}  // namespace

// Lays out every marker table of the picture before any is drawn, in the traces' order, so that
// a chained table follows the place its predecessor takes in this picture and a free table keeps
// clear of the tables placed before it.
void TDrawingPlane::PlaceMarkerTables() {
  tablePlaces_.clear();
  TMeasureList* list = Traces();
  if (list == nullptr) return;
  // Every list first: a tracking marker that moves moves its coupled markers on the other
  // traces, and a table made before that would show their old place.
  for (int i = 0; i < list->GetCount(); ++i) {
    TMeasurement* trace = list->GetMeasurement(i);
    if (trace != nullptr && trace->Markers != nullptr) trace->Markers->RefreshMarkers();
  }
  for (int i = 0; i < list->GetCount(); ++i) {
    TMeasurement* trace = list->GetMeasurement(i);
    if (trace != nullptr && ShowsMarkerTable(*trace)) PlaceMarkerTable(*trace);
  }
}

const TDrawingPlane::TTablePlace& TDrawingPlane::PlaceMarkerTable(TMeasurement& trace) {
  TMarkerList& list = *trace.Markers;
  ui::Canvas& cv = PaintCanvas();
  const int w = CharWidth;
  const TMeasureList* traces = Traces();
  const int align = View->GetMarkerAlign();
  const bool oneTrace = View->GetOneMeasurementMarkers();
  const auto made = std::make_shared<const TTableContent>(
      BuildTableContent(cv, trace, ValueOnlyRows(*View, traces, trace), LineHeight));
  const TTableContent& content = *made;
  const int height = content.Height();

  // The room a table takes: right of the scale's numbers, inside the plot.
  const int leftBound = PlotRect.Left + ScaleLabelWidth;
  const int topBound = PlotRect.Top + 1;
  const int right = PlotRect.Right;
  const int bottom = PlotRect.Bottom;

  TTablePlace place;
  place.List = &list;
  place.Content = made;
  TScreenRect& rect = list.TableRect;
  const int index = trace.TraceIndex;
  const TMeasurement* first = traces != nullptr ? traces->GetMeasurement(0) : nullptr;
  const TMeasurement* previous = traces != nullptr ? traces->GetMeasurement(index - 1) : nullptr;
  const bool chained = align != IChartView::AlignNone && index > 0 && !oneTrace && first != nullptr &&
                       previous != nullptr && first->Markers != nullptr && previous->Markers != nullptr;
  const int widths[2] = {content.widthWithArgument, content.widthWithoutArgument};

  auto takes = [&](int left, int top, int width, bool withArgument) {
    const int shown = content.VisibleHeight(top, bottom);
    rect = TScreenRect{left, top, left + width, top + shown};
    place.Shown = true;
    place.WithArgument = withArgument;
  };
  auto leftOut = [&](int left, int top) {
    rect = TScreenRect{left, top, left, top};
    place.Shown = false;
    place.WithArgument = false;
  };

  if (chained) {
    // Side by side: at the first table's top, right of the one before; one under another: at
    // the first table's left, under the one before. A table that does not fit beside the
    // others drops its stimuli and is left out when even that runs past the plot's edge.
    const int left = align == IChartView::AlignHor ? previous->Markers->TableRect.Right + 2 * w
                                                   : first->Markers->TableRect.Left;
    const int top = align == IChartView::AlignHor ? first->Markers->TableRect.Top : previous->Markers->TableRect.Bottom;
    bool done = false;
    for (int k = 0; k < 2 && !done; ++k) {
      if (left + widths[k] <= right && (height == 0 || content.VisibleHeight(top, bottom) > 0)) {
        takes(left, top, widths[k], k == 0);
        done = true;
      }
    }
    if (!done) leftOut(left, top);
  } else {
    // A free table stands at its own place, moved into the plot, or else where it clears the
    // tables placed before it: under or beside one of them. A table too wide for the plot shows
    // its markers without their stimuli; a table taller than the plot keeps its first rows, the
    // markers, in sight and loses the rows at the bottom; one with no place is left out.
    const int ownLeft = rect.Left;
    const int ownTop = rect.Top;
    std::vector<std::pair<int, int>> candidates{{ownLeft, ownTop}};
    for (const TTablePlace& other : tablePlaces_) {
      const TScreenRect& o = other.List->TableRect;
      if (o.Width() <= 0 || o.Height() <= 0) continue;
      candidates.emplace_back(ownLeft, o.Bottom);
      candidates.emplace_back(o.Right + 2 * w, ownTop);
      candidates.emplace_back(o.Left, o.Bottom);
      candidates.emplace_back(o.Right + 2 * w, o.Top);
    }
    auto clampedLeft = [&](int left, int width) { return std::max(std::min(left, right - width), leftBound); };
    auto clampedTop = [&](int top) { return std::max(std::min(top, bottom - height), topBound); };
    auto clear = [&](const TScreenRect& r) {
      return std::none_of(tablePlaces_.begin(), tablePlaces_.end(),
                          [&](const TTablePlace& other) { return TablesOverlap(r, other.List->TableRect); });
    };
    bool done = false;
    for (int k = 0; k < 2 && !done; ++k) {
      const int width = widths[k];
      if (leftBound + width > right) continue;
      for (const bool whole : {true, false}) {
        for (const auto& [l, t] : candidates) {
          const int left = clampedLeft(l, width);
          const int top = clampedTop(t);
          const int shown = content.VisibleHeight(top, bottom);
          if (whole ? shown < height : (shown == 0 && height > 0)) continue;
          if (!clear(TScreenRect{left, top, left + width, top + shown})) continue;
          takes(left, top, width, k == 0);
          done = true;
          break;
        }
        if (done) break;
      }
    }
    if (!done) leftOut(clampedLeft(ownLeft, 0), clampedTop(ownTop));
  }
  tablePlaces_.push_back(place);
  return tablePlaces_.back();
}

void TDrawingPlane::DrawMarkerTable(TMeasurement& trace) {
  TMarkerList* list = trace.Markers;
  if (list == nullptr || View == nullptr) return;
  // A table drawn outside a whole picture's layout is placed now, on its own.
  auto placed = std::find_if(tablePlaces_.begin(), tablePlaces_.end(),
                             [list](const TTablePlace& p) { return p.List == list; });
  const TTablePlace place = placed != tablePlaces_.end() ? *placed : PlaceMarkerTable(trace);
  ui::Canvas& cv = PaintCanvas();
  const int h = LineHeight;
  const int w = CharWidth;
  const TColor color = ViewProperties->GetMainColor(trace.TraceIndex);
  const TColor background = ViewProperties->GetUndegroundColor();
  const TTableContent& content = *place.Content;
  const TScreenRect rect = list->TableRect;
  const bool reference = content.reference;
  const bool withArgument = place.WithArgument;
  const int left = rect.Left;
  const int top = rect.Top;

  // Drawing pass: the rows the layout kept, those within the table's rectangle.
  const int argumentX = left + (reference ? 4 : 3) * w;
  const bool activeTrace = IsActiveTrace(trace);
  cv.SetBrushStyle(ui::BrushStyle::Clear);
  int y = top;
  bool cut = false;
  for (const TTableRow& row : content.rows) {
    if (!cut && (!place.Shown || y + (row.gap ? kSectionGap : 0) + h > rect.Bottom)) cut = true;
    if (cut) {
      // A row not shown offers nothing to click.
      if (row.marker != nullptr) row.marker->ReadoutRect = TScreenRect{};
      continue;
    }
    if (row.gap) y += kSectionGap;
    SetMarkerFontColor(cv, color);
    cv.SetBrush(ui::Brush{background, ui::BrushStyle::Clear});
    if (row.kind == TTableRow::Text) {
      DrawTextBox(left, y, false, row.text);
    } else if (row.valueOnly) {
      DrawTextBox(left, y, false, row.valueText);
      row.marker->ReadoutRect = TScreenRect{};
    } else {
      if (row.marker->Tag == list->ActiveMarker && activeTrace) {
        SetMarkerFontColor(cv, background);
        cv.SetBrush(ui::Brush{color, ui::BrushStyle::Solid});
      }
      DrawTextBox(left, y, false, row.text);
      SetMarkerFontColor(cv, color);
      cv.SetBrush(ui::Brush{background, ui::BrushStyle::Clear});
      if (withArgument) {
        const ui::Rect box = DrawTextBox(argumentX, y, row.marker->ReadoutHover, row.argumentText);
        row.marker->ReadoutRect = ToScreenRect(box);
        DrawTextBox(box.Right, y, false, " " + row.valueText);
      } else {
        // No stimulus shown: nothing to click for its keypad.
        row.marker->ReadoutRect = TScreenRect{};
        DrawTextBox(argumentX - w, y, false, " " + row.valueText);
      }
    }
    y += h;
  }

  // The band's edges and centre on the trace.
  const TBandResult& band = content.band;
  if (band.Found && !IsCircularFormat(trace.TraceFormat)) {
    const int s = DataWidth + 2;
    cv.SetPen(ui::Pen{color, 1, ui::PenStyle::Solid});
    for (double stimulus : {band.Low, (band.Low + band.High) * 0.5, band.High}) {
      const double value = trace.GetValueAtStimulus(stimulus);
      // No mark where the trace has no value.
      if (std::isnan(value)) continue;
      const int X = StimulusToX(trace, stimulus);
      const int Y = ValueToY(trace, value);
      DrawRect(DataWidth, X - s, Y - s, X + s + 2, Y + s + 2);
    }
  }
  cv.SetBrushStyle(ui::BrushStyle::Clear);
}

// ---------------------------------------------------------------------------------------------
// Drag readout

void TDrawingPlane::DrawDragReadout() {
  if (!Dragging || Range == nullptr) return;
  double f = 0.0;
  // No frequency under the pointer gives no readout at all.
  if (!FrequencyAtX(LastX, f)) return;
  DragValue = f;

  ui::Canvas& cv = PaintCanvas();
  const std::string text = ChartText::WithUnit(DragValue * 1e6, ukFrequency);
  const int tw = cv.TextWidth(text);
  cv.SetBrush(ui::Brush{ViewProperties->GetUndegroundColor(), ui::BrushStyle::Solid});
  SetMarkerFontColor(cv, ViewProperties->GetFontColor());
  const ui::Rect& row = StimulusRowRect;
  const int y = row.Top - LineHeight;
  auto is = [this](int kind) { return HitKind == kind || HintKind == kind; };
  if (is(11)) cv.TextOut(row.Left, y, text);
  if (is(12)) cv.TextOut(row.Right - tw, y, text);
  if (is(13)) cv.TextOut(row.Left + row.Width() / 2 - tw / 2, y, text);
}
