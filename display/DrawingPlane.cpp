// Construction, the paint pipeline and the plot layout of the chart.
#include "display/DrawingPlane.h"

#include <cmath>
#include <limits>

#include "base/Numbers.h"
#include "display/ChartView.h"
#include "display/ViewProperties.h"
#include "model/Range.h"
#include "model/Services.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/RippleLine.h"

// Indexed by TChartWord, so the order must follow the enum entry for entry; the two "Max" texts
// are the separate words cwMaxHold and cwMax.
const std::array<const char*, ChartWordCount> ChartLabelEnglish = {
    "Tr",      "Gat",    "Del",   "Smo",    "Max",           "PhO",    "Pxt",   "Emb",   "Dmb",
    "Mem",     "Pass",   "Fail",  "Center", "Start",         "Stop",   "Span",  "Adjust", "Lin",
    "Log",     "Seg",    "Low",   "High",   "Min",           "Max",    "Pk",    "Caption", "Change",
    "Sweep",   "Points", "IFBW",  "Power",  "Shift",         "Meas",   "Scale", "Ref",   "Ref. Position",
    "Marker",  "mean",   "s.dev", "p-p",    "gain",          "slope",  "dev",   "BW",    "cent",
    "low",     "high",   "loss",  "rej"};

// Filled with the English texts during static initialisation, so the words can be read before any
// chart exists; each chart construction then overwrites them with translations.
std::array<std::string, ChartWordCount> ChartLabelWords = [] {
  std::array<std::string, ChartWordCount> words;
  for (int i = 0; i < ChartWordCount; ++i) words[static_cast<size_t>(i)] = ChartLabelEnglish[static_cast<size_t>(i)];
  return words;
}();

// Empty until the main window installs it; PaintLayers then falls back to a default TChannelInfo
// (Count 1), so no active-channel frame is drawn.
std::function<TDrawingPlane::TChannelInfo()> TDrawingPlane::ChannelInfoHook;

// Range is only a first value here; ComputeLayout reads it again from the view at every paint, and
// PlotRect is the whole client area until the first layout.
TDrawingPlane::TDrawingPlane(IChartView* view, QWidget* parent) : ui::Control(parent) {
  View = view;
  Range = view ? view->GetRange() : nullptr;
  // Painting a channel of up to 16001 points never grows the buffers.
  Points.reserve(PointCapacity);
  // All 12 offset buffers get the same capacity as Points, so drawing a thick line from offset
  // copies never reallocates either.
  for (auto& buffer : OffsetPoints) buffer.reserve(PointCapacity);
  SetColor(BoxColor);
  PlotRect = ClientRect();
  TranslateChartLabelWords();
}

TDrawingPlane::~TDrawingPlane() = default;

// Writes into the process-wide array, so a translation made by one chart's construction is seen by
// every chart.
void TDrawingPlane::TranslateChartLabelWords() {
  for (int i = 0; i < ChartWordCount; ++i) {
    ChartLabelWords[static_cast<size_t>(i)] = TranslateText(ChartLabelEnglish[static_cast<size_t>(i)]);
  }
}

int TDrawingPlane::TruncSat(double v) { return ::TruncSat(v); }

// The flag is set before the base request; Paint clears it first thing, so IsPaintPending stays
// true exactly until a paint serves the request.
void TDrawingPlane::Invalidate() {
  paintPending_ = true;
  ui::Control::Invalidate();
}

TMeasureList* TDrawingPlane::Traces() const { return View ? View->GetTraces() : nullptr; }

TMeasurement* TDrawingPlane::ActiveTrace() const {
  TMeasureList* list = Traces();
  return list ? list->GetActive() : nullptr;
}

bool TDrawingPlane::IsActiveTrace(const TMeasurement& trace) const { return ActiveTrace() == &trace; }

// Fonts, widths and PlotRect all come from ViewProperties and the view at each call, so a changed
// look or range shows up at the next paint without a separate notification.
void TDrawingPlane::ComputeLayout(const ui::Rect& client) {
  const TViewProperties& look = *ViewProperties;
  ui::Canvas& canvas = *canvas_;
  DataWidth = TruncSat(look.GetDataWidth());
  MemoryWidth = TruncSat(look.GetMemoryWidth());
  GridWidth = TruncSat(look.GetGridWidth());
  Range = View ? View->GetRange() : nullptr;

  const ui::Rect r(client.Left + 4, client.Top + 4, client.Right - 4, client.Bottom - 4);
  canvas.SetFont(ui::Font(look.GetFontName(), look.GetFontSize(), look.GetFontColor()));
  LineHeight = canvas.TextHeight("H") + 1;
  CharWidth = canvas.TextWidth("H");
  // Without this fallback, a font that measures zero would give zero-width margins and a plot
  // touching the label columns.
  if (CharWidth == 0) CharWidth = 8;

  TMeasureList* list = Traces();
  const int n = list ? list->GetCount() : 0;
  const int c = View && View->GetShowCaption() ? 1 : 0;
  TMeasurement* active = ActiveTrace();
  const int b = active && active->IsTransformActive() ? 2 : 1;
  const int h = LineHeight;
  const int w = CharWidth;
  // The top holds one title row per trace plus the caption row; the bottom holds one row, or two
  // when a transform is active. Example: client (0,0,400,300), h 15, w 8, 2 traces, caption shown,
  // no transform, FOM off gives (13,49,379,281). After the adjustments below it is
  // (14,50,378,265), and the stimulus row is (14,266,378,280).
  PlotRect = ui::Rect(r.Left + w + 1, r.Top + (n + c) * h, r.Right - 2 * w - 1, r.Bottom - b * h);
  if (Range && Range->FOMState) PlotRect.Bottom -= 2 * h;
  PlotRect.Left += 1;
  PlotRect.Top += 1;
  PlotRect.Right -= 1;
  PlotRect.Bottom -= h + 1;
  StimulusRowRect = ui::Rect(PlotRect.Left, PlotRect.Bottom + 1, PlotRect.Right, PlotRect.Bottom + h);
}

void TDrawingPlane::Paint(ui::Canvas& canvas) {
  paintPending_ = false;
  if (!ViewProperties) return;
  canvas_ = &canvas;
  client_ = ui::Rect(0, 0, canvas.Width(), canvas.Height());
  // Starting a paint empties the stimulus axis, the stimulus pixel list and the scale numbers, so
  // no cache from an earlier picture is trusted; on an exception the canvas and tables are
  // released and the exception passes on.
  axis_ = TAxis{};
  axisKept_ = true;
  paintStimulusKept_ = false;
  scaleNumbersKept_ = false;
  traceNumbers_.clear();
  tablePlaces_.clear();
  try {
    PaintLayers();
  } catch (...) {
    canvas_ = nullptr;
    axisKept_ = false;
    tablePlaces_.clear();
    throw;
  }
  canvas_ = nullptr;
  axisKept_ = false;
  // The tables' rows name markers that may be gone by the next picture.
  tablePlaces_.clear();
}

// Unlike Paint, this leaves the axis and scale-number caches as they are; calls must be closed
// with EndLayers, which drops the canvas and the table places.
void TDrawingPlane::BeginLayers(ui::Canvas& canvas) {
  canvas_ = &canvas;
  traceNumbers_.clear();
  tablePlaces_.clear();
  client_ = ui::Rect(0, 0, canvas.Width(), canvas.Height());
  ComputeLayout(client_);
}

void TDrawingPlane::PaintLayers() {
  const TViewProperties& look = *ViewProperties;
  ui::Canvas& canvas = *canvas_;
  ComputeLayout(client_);

  TMeasureList* list = Traces();
  TMeasurement* active = ActiveTrace();
  const bool haveTraces = list && list->GetCount() > 0 && active;
  if (haveTraces) PrepareLabels();
  // The scale's numbers are drawn last, over the traces; the marker tables keep clear of the
  // column they take in this picture, not in the one before.
  ScaleLabelWidth = haveTraces ? ScaleLabelColumnWidth(*active) : 0;

  // Background over the whole client rectangle.
  canvas.SetPen(ui::Pen{look.GetUndegroundColor(), 1, ui::PenStyle::Solid});
  canvas.SetBrush(ui::Brush{look.GetUndegroundColor(), ui::BrushStyle::Solid});
  canvas.FillRect(client_);

  // A plot with no room gets no plot layers; the frames and rows around it still show.
  const bool plotLayers = haveTraces && PlotRect.Width() > 0 && PlotRect.Height() > 0;
  if (plotLayers) {
    const int count = list->GetCount();
    // Limit and ripple lines are made current for every trace before anything is drawn, so fail
    // marks and the pass/fail sign judge the points of this picture.
    for (int i = 0; i < count; ++i) {
      TMeasurement* trace = list->GetMeasurement(i);
      // The fail marks and the sign judge the points drawn now.
      if (trace->LimitLine) trace->LimitLine->MakeCurrent();
      if (trace->RippleLine) trace->RippleLine->MakeCurrent();
      DrawSmithGrid(*trace);
      DrawPolarGrid(*trace);
    }
    for (int i = 0; i < count; ++i) {
      // Only the first trace whose call returns true gets a Cartesian grid; later traces draw
      // none.
      if (DrawCartesianGrid(*list->GetMeasurement(i))) break;
    }
    PlaceMarkerTables();
    // Inactive traces are drawn first and the active trace last, so it lies on top.
    for (int i = 0; i < count; ++i) {
      TMeasurement* trace = list->GetMeasurement(i);
      if (trace != active) DrawTraceLayers(*trace, false);
    }
    DrawTraceLayers(*active, true);
    DrawTraceNumbers();
  }

  // Frames of the stimulus row and of the plot.
  canvas.SetPen(ui::Pen{look.GetGridColor(), 1, ui::PenStyle::Solid});
  canvas.SetBrushStyle(ui::BrushStyle::Clear);
  // Each frame lies one pixel outside its rectangle so it never covers a plotted pixel.
  canvas.Rectangle(StimulusRowRect.Left - 1, StimulusRowRect.Top - 1, StimulusRowRect.Right + 1,
                   StimulusRowRect.Bottom + 1);
  canvas.Rectangle(PlotRect.Left - 1, PlotRect.Top - 1, PlotRect.Right + 1, PlotRect.Bottom + 1);

  if (haveTraces) {
    DrawLabelRows();
    DrawDragReadout();
  }
  DrawHint();

  // The rounded frame of the active channel, only while several channels show.
  const TChannelInfo channels = ChannelInfoHook ? ChannelInfoHook() : TChannelInfo{};
  // The rounded frame (corner size 9) is drawn only when this view's index equals the hook's
  // active index and more than one channel shows.
  if (channels.Count > 1 && View && channels.ActiveIndex == View->GetViewIndex()) {
    canvas.SetPen(ui::Pen{look.GetFontColor(), 1, ui::PenStyle::Solid});
    canvas.SetBrushStyle(ui::BrushStyle::Clear);
    canvas.RoundRect(client_.Left, client_.Top, client_.Right, client_.Bottom, 9, 9);
  }
}

void TDrawingPlane::DrawTraceLayers(TMeasurement& trace, bool active) {
  // Memories go under the trace, and limit and ripple lines go over it; the legend, scale labels
  // and stimulus axis come only from the active trace.
  DrawMemoryTraces(trace);
  DrawTrace(trace);
  DrawLimitLine(trace);
  DrawRippleLine(trace);
  if (active) DrawLimitLegend();
  TMarkerList* markers = trace.Markers;
  // The markers were refreshed and their tables placed before the first trace was drawn.
  if (markers) {
    if (ShowsMarkerTable(trace)) {
      const int count = markers->GetMarkerCount();
      for (int tag = 0; tag < count; ++tag) {
        // Tags run from 0 to the marker count; a tag that FindMarker does not return is skipped,
        // and the reference marker is drawn after the numbered ones.
        if (TMarker* marker = markers->FindMarker(tag)) DrawMarker(trace, *marker);
      }
      if (markers->EnableReference) {
        if (TMarker* reference = markers->GetReferenceMarker()) DrawMarker(trace, *reference);
      }
      DrawMarkerTable(trace);
    }
  }
  if (active) {
    DrawScaleLabels(trace);
    DrawStimulusAxis(trace);
  }
}
