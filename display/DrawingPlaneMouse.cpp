// The chart's pointer: the hover test that finds the element under the pointer, the press that
// selects or picks a trace, the drags of markers, the marker table, the scale, the reference and
// the stimulus, and the release that applies a stimulus drag and runs the click actions.
//
// Every trace and marker is looked up again at each use: automation may remove them between
// the hover, the press and the release, and a stale index then does nothing.
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Colors.h"
#include "display/ChartView.h"
#include "display/DrawingPlane.h"
#include "display/ViewProperties.h"
#include "model/Range.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

namespace {

// Turns pointer events into chart actions through hit fields shared by the handlers. HoverAt tests
// the areas in a fixed order and records the element found in HitKind, HintKind, HitTrace and
// HitMarker. A press runs HoverAt again at its own point, then selects from those fields and
// starts a drag. Each move either hovers or, while Dragging, steps the scale or reference, moves a
// marker or table, or tracks a stimulus frequency in DragValue. The release writes a valid
// stimulus frequency to the range and then runs the click actions.
bool In(const TScreenRect& r, int x, int y) { return r.Contains(TScreenPoint{x, y}); }

// The markers of a list in tag order, then the reference marker when it is on.
template <class F>
void ForEachMarker(TMarkerList& list, F f) {
  // The count is read once; a tag FindMarker cannot resolve is skipped. When f returns true the
  // walk stops at once, so the reference marker is then not visited, and its own return value is
  // ignored.
  const int count = list.GetMarkerCount();
  for (int tag = 0; tag < count; ++tag) {
    if (TMarker* marker = list.FindMarker(tag)) {
      if (f(*marker)) return;
    }
  }
  if (list.EnableReference) {
    if (TMarker* reference = list.GetReferenceMarker()) f(*reference);
  }
}

// The same markers from the one drawn last to the one drawn first: where flags stack, the one
// on top (whose number shows) is met first.
template <class F>
void ForEachMarkerTopFirst(TMarkerList& list, F f) {
  // The reference marker comes first here, the reverse of ForEachMarker, since it is drawn after
  // the tagged markers.
  if (list.EnableReference) {
    if (TMarker* reference = list.GetReferenceMarker()) {
      if (f(*reference)) return;
    }
  }
  for (int tag = list.GetMarkerCount() - 1; tag >= 0; --tag) {
    if (TMarker* marker = list.FindMarker(tag)) {
      if (f(*marker)) return;
    }
  }
}

// Kinds that select an element (readout, table, title, label, hint box) get a hand; horizontal
// drags (marker flag, stimulus start and stop) get a west-east size cursor; the scale-end labels
// and the reference marks get a north-south one; the middle scale label and the stimulus centre
// get split cursors.
ui::Cursor CursorOfHitKind(int kind) {
  switch (kind) {
    case 1: case 3: case 4: case 6: case 19: return ui::Cursor::HandPoint;
    case 2: case 11: case 12: return ui::Cursor::SizeWE;
    case 5: case 8: case 10: return ui::Cursor::SizeNS;
    case 9: return ui::Cursor::VSplit;
    case 13: return ui::Cursor::HSplit;
    default: return ui::Cursor::Default;
  }
}

// A stimulus drag starts either on the row's start, stop or centre spot (kinds 11 to 13) or on the
// hint box while the hint of one of those spots is still shown.
bool IsStimulusDrag(int hitKind, int hintKind) {
  if (hitKind >= 11 && hitKind <= 13) return true;
  return hitKind == 19 && hintKind >= 11 && hintKind <= 13;
}

// A pointer far outside the chart means the same as one just outside it; limiting it keeps
// every difference and rectangle sum below the integer's range.
int LimitPointer(int v) { return std::clamp(v, -(1 << 20), 1 << 20); }

}  // namespace

// Shared by every drawing plane and empty until something sets it.
TChartPopups* TDrawingPlane::Popups = nullptr;

// ---------------------------------------------------------------------------------------------
// Events of the widget

void TDrawingPlane::MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
  // The channel window becomes the active channel first; that may repaint or reshape this chart.
  QPointer<TDrawingPlane> self(this);
  // The QPointer turns null if the base handler destroys this widget, so the chart's own handling
  // runs only on a live object.
  ui::Control::MouseDown(button, shift, x, y);
  if (self) PaintBoxMouseDown(button, shift, x, y);
}

void TDrawingPlane::MouseMove(ui::ShiftState shift, int x, int y) {
  QPointer<TDrawingPlane> self(this);
  ui::Control::MouseMove(shift, x, y);
  if (self) PaintBoxMouseMove(shift, x, y);
}

void TDrawingPlane::MouseUp(ui::MouseButton button, ui::ShiftState shift, int x, int y) {
  QPointer<TDrawingPlane> self(this);
  ui::Control::MouseUp(button, shift, x, y);
  if (self) PaintBoxMouseUp(button, shift, x, y);
}

// Unlike the other events, the base handler is reached through PaintBoxDblClick, with no liveness
// check.
void TDrawingPlane::DblClick() { PaintBoxDblClick(); }

void TDrawingPlane::MouseLeave() {
  QPointer<TDrawingPlane> self(this);
  ui::Control::MouseLeave();
  if (self) HideHint();
}

void TDrawingPlane::PaintBoxDblClick() { ui::Control::DblClick(); }

// ---------------------------------------------------------------------------------------------
// Hover

void TDrawingPlane::SetHitKind(int kind) {
  // Repeated moves over the same element neither reset the cursor nor repaint.
  if (kind == HitKind) return;
  HitKind = kind;
  SetCursor(CursorOfHitKind(kind));
  Invalidate();
}

void TDrawingPlane::HideHint() {
  // Index 0 is left alone here, just as HoverAt never updates its hover flag.
  for (size_t k = 1; k < LabelHotAreas.size(); ++k) LabelHotAreas[k].ClearHover();
  HintKind = 0;
  if (TMeasureList* list = Traces()) {
    const int count = list->GetCount();
    for (int i = 0; i < count; ++i) {
      TMeasurement* trace = list->GetMeasurement(i);
      if (trace == nullptr) continue;
      for (int a = 0; a <= 4; ++a) trace->TitleHotAreas[a].ClearHover();
      if (trace->Markers != nullptr) {
        ForEachMarker(*trace->Markers, [](TMarker& m) {
          m.ClearHover();
          return false;
        });
        // ForEachMarker reaches the reference only while it is enabled; this also clears a
        // disabled reference that kept a hover flag.
        if (TMarker* reference = trace->Markers->GetReferenceMarker()) reference->ClearHover();
      }
    }
  }
  Invalidate();
}

void TDrawingPlane::HoverAt(int X, int Y) {
  TMeasureList* list = Traces();
  TMeasurement* active = ActiveTrace();
  const bool transform = active != nullptr && active->IsTransformActive();
  const bool oneMarkers = View != nullptr && View->GetOneMeasurementMarkers();
  const int count = list != nullptr ? list->GetCount() : 0;
  const TScreenPoint p{X, Y};

  // 1. Hover flags.
  bool changed = false;
  // LabelHotAreas must hold at least 16 entries, since index 15 is the hint box; areas 10 to 14
  // are the time-domain labels and count only while a transform is on.
  for (size_t k = 1; k <= 9; ++k) changed |= LabelHotAreas[k].UpdateHover(X, Y);
  if (transform) {
    for (size_t k = 10; k <= 14; ++k) changed |= LabelHotAreas[k].UpdateHover(X, Y);
  }
  for (int i = 0; i < count; ++i) {
    TMeasurement* trace = list->GetMeasurement(i);
    if (trace == nullptr) continue;
    for (int a = 1; a <= 4; ++a) changed |= trace->TitleHotAreas[a].UpdateHover(X, Y);
    if (trace->Markers != nullptr && (!oneMarkers || trace == active)) {
      ForEachMarker(*trace->Markers, [&](TMarker& m) {
        changed |= m.UpdateHover(p);
        return false;
      });
    }
  }
  if (changed) Invalidate();

  // 2. Label areas.
  static constexpr int labelHints[][2] = {{0, 2}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {1, 1}};
  bool hit = false;
  for (const auto& [area, hint] : labelHints) {
    if (In(LabelHotAreas[static_cast<size_t>(area)].Rect, X, Y)) {
      HintKind = hint;
      hit = true;
    }
  }
  if (hit) {
    SetHitKind(6);
    return;
  }
  // 3. Time-domain labels.
  if (transform) {
    for (int area = 10; area <= 14; ++area) {
      if (In(LabelHotAreas[static_cast<size_t>(area)].Rect, X, Y)) {
        HintKind = area + 7;
        hit = true;
      }
    }
    if (hit) {
      SetHitKind(6);
      return;
    }
  }

  // 5. The markers of trace n; true when one of them (or its table) is under the point.
  auto markersOf = [&](int n, TMeasurement& trace) {
    TMarkerList* markers = trace.Markers;
    if (markers == nullptr) return false;
    const bool inTable = In(markers->TableRect, X, Y);
    if (inTable) HintKind = 0;
    bool found = false;
    ForEachMarkerTopFirst(*markers, [&](TMarker& m) {
      if (In(m.ReadoutRect, X, Y)) {
        HitTrace = n;
        HitMarker = m.Tag;
        HintKind = 27;
        SetHitKind(1);
        found = true;
      } else if (In(m.FlagRect, X, Y) || In(m.StimulusMarkRect, X, Y)) {
        HitTrace = n;
        HitMarker = m.Tag;
        HintKind = In(m.StimulusMarkRect, X, Y) ? 29 : 28;
        SetHitKind(2);
        found = true;
      }
      return found;
    });
    if (found) return true;
    if (inTable) {
      // Rows count down from the table's top: Top 100, LineHeight 16 and Y 140 give row 2. A row
      // past the last marker means the reference when it is enabled, else marker 0.
      int row = LineHeight > 0 ? (Y - markers->TableRect.Top) / LineHeight : 0;
      if (row >= markers->GetMarkerCount()) row = markers->EnableReference ? TMarker::ReferenceTag : 0;
      HitMarker = row;
      HitTrace = n;
      SetHitKind(3);
      return true;
    }
    return false;
  };

  // 4. Title rows and reference marks of every trace.
  for (int i = 0; i < count; ++i) {
    TMeasurement* trace = list->GetMeasurement(i);
    if (trace == nullptr) continue;
    const THotArea* areas = trace->TitleHotAreas;
    // The measured-parameter box keeps the hint of before; the row around the boxes has none.
    if (In(areas[1].Rect, X, Y)) {
      hit = true;
    } else if (In(areas[2].Rect, X, Y)) {
      HintKind = 14, hit = true;
    } else if (In(areas[3].Rect, X, Y)) {
      HintKind = 15, hit = true;
    } else if (In(areas[4].Rect, X, Y)) {
      HintKind = 16, hit = true;
    } else if (In(areas[0].Rect, X, Y)) {
      HintKind = 0, hit = true;
    }
    if (hit) {
      HitTrace = i;
      SetHitKind(4);
      return;
    }
    // A reference mark also sets kind 5, whose vertical drag moves the reference position.
    if (In(areas[5].Rect, X, Y) || In(areas[6].Rect, X, Y)) {
      HintKind = In(areas[5].Rect, X, Y) ? 25 : 26;
      HitTrace = i;
      SetHitKind(5);
      return;
    }
  }
  // 5. The markers of every trace, the trace drawn last (the active one) first: where flags of
  // several traces stack, the one on top is taken.
  if (!oneMarkers) {
    // TraceIndex is range-checked first, so an active trace with a stale index is skipped here and
    // only reached again by the loop below.
    if (active != nullptr && active->TraceIndex >= 0 && active->TraceIndex < count &&
        markersOf(active->TraceIndex, *active))
      return;
    for (int i = count - 1; i >= 0; --i) {
      TMeasurement* trace = list->GetMeasurement(i);
      if (trace != nullptr && trace != active && markersOf(i, *trace)) return;
    }
  }
  // 6.
  if (oneMarkers && active != nullptr && markersOf(active->TraceIndex, *active)) return;

  // 7. Stimulus row.
  const ui::Rect& row = StimulusRowRect;
  // The row's ends and centre each take a tenth of its width: W 500 gives T 50, so 50 pixels at
  // the left are start (11), 50 at the right stop (12), and within 25 of the middle centre (13);
  // other points fall through.
  if (row.Contains(X, Y)) {
    const int W = row.Width();
    const int T = W / 10;
    int kind = 0;
    if (X < row.Left + T)
      kind = 11;
    else if (X > row.Right - T)
      kind = 12;
    else if (std::abs(X - (row.Left + W / 2)) < T / 2)
      kind = 13;
    if (kind != 0) {
      HintKind = kind;
      SetHitKind(kind);
      return;
    }
  }
  // 8. Response-axis label column.
  const TScreenRect column{PlotRect.Left, PlotRect.Top, PlotRect.Left + ScaleLabelWidth, PlotRect.Bottom};
  if (In(column, X, Y)) {
    const int H = column.Height();
    const int S = H / 3;
    if (Y < column.Top + S) {
      HintKind = 22;
      SetHitKind(8);
      return;
    }
    if (Y > column.Bottom - S) {
      HintKind = 24;
      SetHitKind(10);
      return;
    }
    if (std::abs(Y - (column.Top + H / 2)) < S / 2) {
      HintKind = 23;
      SetHitKind(9);
      return;
    }
  }
  // 9. The hint box.
  if (In(LabelHotAreas[15].Rect, X, Y)) {
    SetHitKind(19);
    return;
  }
  // 10.
  HintKind = 0;
  SetHitKind(0);
}

// ---------------------------------------------------------------------------------------------
// Press

bool TDrawingPlane::FrequencyAtX(int x, double& frequency) const {
  // Without a view the chart's own Range is used; a range is needed to know the band.
  const TRange* range = View != nullptr ? View->GetRange() : Range;
  if (range == nullptr) return false;
  const int W = PlotRect.Width();
  if (W <= 0) return false;
  // The displayed start and stop become fractions a and b of the device band, and the pointer's
  // fraction t of the plot width interpolates between them. Linear example: band 0 to 1000, start
  // 100, stop 300, W 200 and x = Left + 100 give t 0.5, a 0.1, b 0.3, u 0.2 and f 200. A
  // logarithmic sweep does the same with logarithms; u is limited to 0 to 1, so a pointer left or
  // right of the plot gives the band's ends.
  const double t = static_cast<double>(x - PlotRect.Left) / W;
  const double fmin = range->GetDeviceMinFrequency();
  const double fmax = range->GetDeviceMaxFrequency();
  const double start = range->MinFrequency;
  const double stop = range->MaxFrequency;
  // No known band (or a band a logarithmic sweep cannot span) maps nothing.
  if (!(fmax > fmin) || !std::isfinite(fmin) || !std::isfinite(fmax) || !std::isfinite(t)) return false;
  double f = 0.0;
  if (range->SweepMode == TRange::Lin) {
    const double a = (start - fmin) / (fmax - fmin);
    const double b = (stop - fmin) / (fmax - fmin);
    const double u = std::clamp(a + (b - a) * t, 0.0, 1.0);
    f = fmin + (fmax - fmin) * u;
  } else if (range->SweepMode == TRange::Log) {
    if (!(fmin > 0) || !(start > 0) || !(stop > 0)) return false;
    const double a = std::log(start / fmin) / std::log(fmax / fmin);
    const double b = std::log(stop / fmin) / std::log(fmax / fmin);
    const double u = std::clamp(a + (b - a) * t, 0.0, 1.0);
    f = fmin * std::pow(fmax / fmin, u);
  } else {
    return false;
  }
  if (!std::isfinite(f)) return false;
  // Rounded to a tenth, then limited to the band again, since rounding may step just past it.
  frequency = std::clamp(std::round(f * 10.0) / 10.0, fmin, fmax);
  return true;
}

void TDrawingPlane::PaintBoxMouseDown(ui::MouseButton button, ui::ShiftState, int X, int Y) {
  X = LimitPointer(X);
  Y = LimitPointer(Y);
  // 2.
  ButtonDown = true;
  // The press tests its own point again, so the hit fields reflect what lies under it rather than
  // the last move.
  HoverAt(X, Y);
  // 3.
  if (button != ui::MouseButton::Left) return;
  // 4.
  LastX = X;
  LastY = Y;
  // Every left press starts a drag; the move handler decides from HitKind and HintKind whether it
  // does anything.
  Dragging = true;
  double f = 0.0;
  dragValueValid_ = FrequencyAtX(X, f);
  if (dragValueValid_) DragValue = f;

  // 5.
  TMeasureList* list = Traces();
  if (list == nullptr) return;
  // SetActive may leave another trace active; then nothing is selected.
  auto selectTrace = [&]() -> TMeasurement* {
    TMeasurement* trace = list->GetMeasurement(HitTrace);
    if (trace == nullptr) return nullptr;
    list->SetActive(HitTrace);
    return list->GetActive() == trace ? trace : nullptr;
  };
  // With whenAny the list must hold at least one marker or an enabled reference; MarkerExists
  // keeps a removed marker's tag from being set active.
  auto selectMarker = [&](TMeasurement* trace, bool whenAny) {
    if (trace == nullptr || trace->Markers == nullptr) return;
    TMarkerList& markers = *trace->Markers;
    if (whenAny && markers.GetMarkerCount() == 0 && !markers.EnableReference) return;
    if (markers.MarkerExists(HitMarker)) markers.SetActiveMarker(HitMarker);
  };
  switch (HitKind) {
    case 0: {
      const int count = list->GetCount();
      if (count <= 0 || ViewProperties == nullptr) return;
      // Nothing was hit, so the trace whose main colour covers most pixels of the 5 by 5 square
      // around the point in the kept picture is picked. A tie keeps the lower index, since only a
      // larger count replaces it; no matching pixel picks nothing.
      const ui::ImageCanvas& picture = KeptCanvas();
      int best = -1;
      int bestCount = 0;
      for (int i = 0; i < count; ++i) {
        const TColor color = ViewProperties->GetMainColor(i);
        int n = 0;
        for (int y = Y - 2; y <= Y + 2; ++y)
          for (int x = X - 2; x <= X + 2; ++x)
            if (picture.Pixel(x, y) == color) ++n;
        if (n > bestCount) {
          best = i;
          bestCount = n;
        }
      }
      if (best < 0) return;
      HitTrace = best;
      TMeasurement* trace = selectTrace();
      if (trace == nullptr || trace->Markers == nullptr) return;
      TMarkerList& markers = *trace->Markers;
      if (HitMarker >= 0 && HitMarker < markers.GetMarkerCount())
        markers.SetActiveMarker(HitMarker);
      else if (markers.EnableReference && HitMarker == TMarker::ReferenceTag)
        markers.SetActiveMarker(TMarker::ReferenceTag);
      return;
    }
    case 1:
    case 2:
      selectMarker(selectTrace(), false);
      return;
    case 3:
      selectMarker(selectTrace(), true);
      return;
    case 4:
    case 5:
      selectTrace();
      return;
    case 19:
      // Through the hint box, a marker hint selects the marker and a title, time-domain or
      // reference-mark hint selects the trace.
      if (HintKind == 28 || HintKind == 29)
        selectMarker(selectTrace(), true);
      else if ((HintKind >= 14 && HintKind <= 21) || HintKind == 25 || HintKind == 26)
        selectTrace();
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Drag

void TDrawingPlane::PaintBoxMouseMove(ui::ShiftState, int X, int Y) {
  X = LimitPointer(X);
  Y = LimitPointer(Y);
  // Without a drag a move only hovers.
  if (!Dragging) {
    HoverAt(X, Y);
    return;
  }
  const int divisions = View != nullptr ? View->GetDivisions() : 0;
  const bool onHint = HitKind == 19;
  auto hintIs = [&](std::initializer_list<int> hints) {
    return onHint && std::find(hints.begin(), hints.end(), HintKind) != hints.end();
  };
  TMeasurement* trace = ActiveTrace();

  // 1. Full scale: one step per move.
  if (HitKind == 8 || HitKind == 10 || hintIs({22, 24})) {
    if (Y == LastY) return;
    const bool down = Y > LastY;
    LastY = Y;
    if (trace == nullptr || divisions <= 0) return;
    const double F = trace->GetFullScale();
    if (!(F > 0) || !std::isfinite(F)) return;
    const double d = std::pow(10.0, std::floor(std::log10(F)));
    const double m = F / d;
    const double n = m > 5 ? 10 : m > 2 ? 5 : m > 1 ? 2 : 1;
    const double step = n * d * 0.1;
    const bool top = HitKind == 8 || hintIs({22});
    double value = (top != down) ? F + step : F - step;
    value = std::floor(value / step + 0.5) * step;
    const double perDivision = value / divisions;
    if (std::isfinite(perDivision)) trace->SetScaleDiv(perDivision);
    Invalidate();
    return;
  }
  // 2. Reference value, 3. reference position: one step per division height moved.
  const bool refValue = HitKind == 9 || hintIs({23});
  const bool refPosition = HitKind == 5 || hintIs({25, 26});
  if (refValue || refPosition) {
    if (divisions <= 0) return;
    // LastY moves only when a step is taken, so small moves add up until they pass one division's
    // height. The reference value changes by one scale division per step and the position by one,
    // both upward when the pointer moves down.
    if (std::abs(static_cast<long long>(Y) - LastY) <= PlotRect.Height() / divisions) return;
    const bool down = Y > LastY;
    LastY = Y;
    if (trace != nullptr) {
      if (refValue) {
        const double value = trace->GetRefValue() + (down ? 1 : -1) * trace->GetScaleDiv();
        if (std::isfinite(value)) trace->SetRefValue(value);
      } else {
        trace->SetRefPosition(trace->GetRefPosition() + (down ? 1 : -1));
      }
    }
    Invalidate();
    return;
  }
  // 4. Stimulus: the readout follows the pointer.
  if (IsStimulusDrag(HitKind, HintKind)) {
    if (X == LastX) return;
    LastX = X;
    double f = 0.0;
    dragValueValid_ = FrequencyAtX(X, f);
    if (dragValueValid_) DragValue = f;
    Invalidate();
    return;
  }
  // 5. The active marker follows the pointer's x.
  if (HitKind == 2 || hintIs({28, 29})) {
    if (X == LastX) return;
    LastX = X;
    const int W = PlotRect.Right - PlotRect.Left;
    if (trace != nullptr && trace->Markers != nullptr && W > 0) {
      TMarkerList& markers = *trace->Markers;
      if (markers.MarkerExists(markers.ActiveMarker)) {
        if (TMarker* marker = markers.GetActiveMarker())
          marker->SetRelativeX(static_cast<double>(X - PlotRect.Left) / W);
      }
    }
    Invalidate();
    return;
  }
  // 6. The marker table (the aligned tables follow trace 0's).
  if (HitKind == 3) {
    if (X == LastX && Y == LastY) return;
    const int dx = X - LastX;
    const int dy = Y - LastY;
    LastX = X;
    LastY = Y;
    TMeasureList* list = Traces();
    // When tables are aligned, only trace 0's table moves and the others follow it.
    const bool own = View == nullptr || View->GetMarkerAlign() == IChartView::AlignNone ||
                     View->GetOneMeasurementMarkers();
    TMeasurement* moved = own ? trace : (list != nullptr ? list->GetMeasurement(0) : nullptr);
    if (moved != nullptr && moved->Markers != nullptr) {
      TScreenRect& r = moved->Markers->TableRect;
      r.Left += dx;
      r.Right += dx;
      r.Top += dy;
      r.Bottom += dy;
      // The new place becomes the list's position, kept by the next layout.
      TMarkerList& markers = *moved->Markers;
      // Left and top are read from the moved table before CheckTableMoved and set after it, so the
      // list ends at the table's new place.
      const int left = markers.GetBoundsLeftFromTable();
      const int top = markers.GetBoundsTopFromTable();
      markers.CheckTableMoved();
      markers.SetBoundsLeft(left);
      markers.SetBoundsTop(top);
    }
    Invalidate();
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Release

void TDrawingPlane::PaintBoxMouseUp(ui::MouseButton, ui::ShiftState, int, int) {
  // 1.
  if (!ButtonDown) return;
  // A release with no press recorded on this chart does nothing.
  ButtonDown = false;
  // 2. A stimulus drag sets its frequency, in linear and logarithmic sweeps only.
  const bool dragged = Dragging;
  Dragging = false;
  QPointer<TDrawingPlane> self(this);
  if (dragged && dragValueValid_ && IsStimulusDrag(HitKind, HintKind) && std::isfinite(DragValue)) {
    // Only the view's range is changed here, with no fall-back to the chart's own Range as in
    // FrequencyAtX.
    TRange* range = View != nullptr ? View->GetRange() : nullptr;
    if (range != nullptr && (range->SweepMode == TRange::Lin || range->SweepMode == TRange::Log)) {
      // Through the hint box, the hint names which stimulus spot was dragged: 11 sets the start,
      // 12 the stop, and any other the centre.
      const int which = HitKind == 19 ? HintKind : HitKind;
      if (which == 11)
        range->SetStartFrequency(DragValue);
      else if (which == 12)
        range->SetStopFrequency(DragValue);
      else
        range->SetCenterFrequency(DragValue);
    }
  }
  // Cleared so a later release cannot apply the same frequency again.
  dragValueValid_ = false;
  // 3. The click actions (a modal one may end with this chart gone).
  if (!self) return;
  RunClickActions();
  // 4.
  if (self) Invalidate();
}
