// The hint box that names what lies under the pointer, and the click actions of the chart's
// labels, title boxes and marker readouts.
//
// The keypads outlive the click, the chart and what they edit: their setters and getters hold a
// guarded pointer to the chart and the trace index and marker tag, and look them up again at
// each call; a target that is gone is left alone.
#include <QPointer>
#include <cmath>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/TranslationKey.h"
#include "display/ChartPopups.h"
#include "display/ChartView.h"
#include "display/DrawingPlane.h"
#include "display/ViewProperties.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "model/Services.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/TimeDomainSettings.h"
#include "traces/TraceCodes.h"

namespace {

const std::string& Word(TChartWord w) { return ChartLabelWords[static_cast<size_t>(w)]; }

// The marker with tag of trace, or null when the trace has none such (FindMarker would give
// another one).
TMarker* MarkerOf(TMeasurement* trace, int tag) {
  if (trace == nullptr || trace->Markers == nullptr) return nullptr;
  TMarkerList& markers = *trace->Markers;
  // The reference marker counts only while the list has it enabled; any other tag must exist in
  // the list.
  if (tag == TMarker::ReferenceTag) return markers.EnableReference ? markers.GetReferenceMarker() : nullptr;
  return markers.MarkerExists(tag) ? markers.FindMarker(tag) : nullptr;
}

// Numeric keypads open only while the view properties ask for the digital panel, and never when
// there are no properties.
bool DigitalPanel() { return ViewProperties != nullptr && ViewProperties->UseDigitalPanel; }

bool SegmentSweep(const TRange* range) { return range != nullptr && range->SweepMode == TRange::Segm; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hint box

bool TDrawingPlane::HintBox(ui::Canvas& cv, std::string& text, TScreenRect& box) {
  // Fills text and box for the hint that HintKind names, beside the hot area it describes, and
  // returns whether there is anything to show. Unlisted kinds, a trace or marker that is gone, or
  // empty text give false. B is the box height, two text lines plus 8, so 36 for text 14 high; the
  // width is the text's plus 8. above ends the box at an area's top, aboveRight aligns it with the
  // area's right end, and below starts it one LineHeight under the area's top.
  text.clear();
  const int h = LineHeight;
  const int B = 2 * cv.TextHeight("H") + 8;
  TMeasureList* list = Traces();
  TMeasurement* trace = list != nullptr ? list->GetMeasurement(HitTrace) : nullptr;
  auto area = [this](int k) { return LabelHotAreas[static_cast<size_t>(k)].Rect; };
  auto join = [](const std::string& a, const std::string& b) { return a + " " + b; };
  auto width = [&]() { return cv.TextWidth(text) + 8; };
  auto above = [&](const TScreenRect& a) { box = TScreenRect{a.Left, a.Top - B, a.Left + width(), a.Top}; };
  auto aboveRight = [&](const TScreenRect& a) { box = TScreenRect{a.Right - width(), a.Top - B, a.Right, a.Top}; };
  auto below = [&](const TScreenRect& a) { box = TScreenRect{a.Left, a.Top + h, a.Left + width(), a.Top + h + B}; };
  const ui::Rect& row = StimulusRowRect;
  const int plotHeight = PlotRect.Height();
  const int divisions = View != nullptr ? View->GetDivisions() : 0;

  switch (HintKind) {
    case 1:
      text = Word(cwCaption);
      // The caption's hint hangs below its area rather than above it.
      box = TScreenRect{area(1).Left, area(1).Bottom, area(1).Left + width(), area(1).Bottom + B};
      break;
    case 2:
      text = View != nullptr ? View->GetCalibrationStatusText() : std::string();
      above(area(0));
      break;
    case 3:
      text = join(Word(cwChange), StimFirstName);
      above(area(2));
      break;
    case 4:
      text = join(StimFirstName, StimFirstValue);
      above(area(3));
      break;
    case 6:
      text = join(Word(cwPoints), PointsText);
      above(area(5));
      break;
    case 7:
      text = join(Word(cwIFBW), IfbwText);
      above(area(6));
      break;
    case 8:
      text = join(Word(cwPower), PowerLevelText);
      above(area(7));
      break;
    case 9:
      text = join(Word(cwChange), StimSecondName);
      aboveRight(area(8));
      break;
    case 10:
      text = join(StimSecondName, StimSecondValue);
      aboveRight(area(9));
      break;
    case 11:
      text = join(Word(cwShift), Word(cwStart));
      // The shift hints sit one further line above the stimulus row: start at its left end, stop
      // at its right end, centre in its middle.
      box = TScreenRect{row.Left, row.Top - h - B, row.Left + width(), row.Top - h};
      break;
    case 12:
      text = join(Word(cwShift), Word(cwStop));
      box = TScreenRect{row.Right - width(), row.Top - h - B, row.Right, row.Top - h};
      break;
    case 13: {
      text = join(Word(cwShift), Word(cwCenter));
      const int mid = row.Left + row.Width() / 2;
      box = TScreenRect{mid - width() / 2, row.Top - h - B, mid + width() / 2, row.Top - h};
      break;
    }
    case 14:
    case 15:
    case 16: {
      if (trace == nullptr) break;
      // Trace names count from 1, while HitTrace counts from 0.
      const std::string name = Word(cwTr) + IntToText(HitTrace + 1);
      const std::string unit = trace->GetResponseUnitText();
      if (HintKind == 14)
        text = join(join(name, Word(cwMeas)), trace->GetFormatCaption());
      else if (HintKind == 15)
        text = join(join(name, Word(cwScale)), FormatFloatWithUnit("###0.0### ", unit, trace->GetScaleDiv()));
      else
        text = join(join(name, Word(cwRef)), FormatFloatWithUnit("###0.0### ", unit, trace->GetRefValue()));
      // Kinds 14, 15 and 16 belong to title areas 2, 3 and 4, the same areas whose hover opens the
      // format list, the scale entry and the reference entry in RunClickActions.
      below(trace->TitleHotAreas[HintKind - 12].Rect);
      break;
    }
    case 22:
      text = join(Word(cwChange), Word(cwScale));
      // Kinds 22 to 24 stand one line in from the plot's left edge, at its top, middle and bottom.
      box = TScreenRect{PlotRect.Left + h, PlotRect.Top, PlotRect.Left + h + width(), PlotRect.Top + B};
      break;
    case 23: {
      text = join(Word(cwChange), Word(cwRef));
      const int cy = PlotRect.Top + plotHeight / 2;
      box = TScreenRect{PlotRect.Left + h, cy - B / 2, PlotRect.Left + h + width(), cy + B / 2};
      break;
    }
    case 24:
      text = join(Word(cwChange), Word(cwScale));
      box = TScreenRect{PlotRect.Left + h, PlotRect.Bottom - B, PlotRect.Left + h + width(), PlotRect.Bottom};
      break;
    case 25:
    case 26: {
      if (trace == nullptr || divisions <= 0) break;
      text = Word(cwRefPosition);
      // The reference line's row is Top plus reference position times plot height over divisions,
      // so position 5 of 10 on a 400-pixel plot is 200 below Top. The product is taken in 64 bits
      // and clamped so an extreme position cannot overflow the box's int coordinates. Kind 25 puts
      // the box at the left, kind 26 at the right.
      const long long y = PlotRect.Top + static_cast<long long>(trace->GetRefPosition()) * plotHeight / divisions;
      const int yc = static_cast<int>(std::clamp<long long>(y, -1000000, 1000000));
      if (HintKind == 25)
        box = TScreenRect{PlotRect.Left + h, yc - B / 2, PlotRect.Left + h + width(), yc + B / 2};
      else
        box = TScreenRect{PlotRect.Right - h - width(), yc - B / 2, PlotRect.Right - h, yc + B / 2};
      break;
    }
    case 27:
    case 28:
    case 29: {
      TMarker* marker = MarkerOf(trace, HitMarker);
      if (marker == nullptr) break;
      if (HintKind == 27) {
        // Named as the marker table names its row (a marker read from the reference is "Δn"),
        // a blank, then the position as the table shows it.
        text = marker->GetShownName() + " " + std::string(TrimText(marker->GetArgumentText()));
        below(marker->ReadoutRect);
      } else {
        // The reference marker is named with R; the others by tag plus one.
        text = marker->IsReference() ? Word(cwMarker) + " R" : join(Word(cwMarker), IntToText(marker->Tag + 1));
        const TScreenRect& r = HintKind == 28 ? marker->FlagRect : marker->StimulusMarkRect;
        const int mid = r.Left + r.Width() / 2;
        const int w = width();
        // A flag drawn below its mark gets its hint below it too; every other marker hint sits
        // above.
        if (HintKind == 28 && marker->FlagBelow)
          box = TScreenRect{mid - w / 2, r.Bottom, mid - w / 2 + w, r.Bottom + B};
        else
          box = TScreenRect{mid - w / 2, r.Top - B, mid - w / 2 + w, r.Top};
      }
      break;
    }
    default:
      break;
  }
  return !text.empty();
}

// Draws the hint box over the chart and records its rectangle in hot area 15. A zero HintKind, or
// a hint whose text cannot be made, clears that area.
void TDrawingPlane::DrawHint() {
  THotArea& hint = LabelHotAreas[15];
  if (HintKind == 0) {
    hint.Rect = TScreenRect{};
    return;
  }
  const bool known = (HintKind >= 1 && HintKind <= 16 && HintKind != 5) || (HintKind >= 22 && HintKind <= 29);
  // The time-domain labels have no hint: the box of before stays where it was, undrawn.
  if (!known) return;
  ui::Canvas& cv = PaintCanvas();
  // The font is set before HintBox measures the text, so the box fits the text as it is drawn.
  cv.SetFont(ui::Font(ViewProperties->GetFontName(), ViewProperties->GetFontSize(), ViewProperties->GetFontColor()));
  std::string text;
  TScreenRect box;
  if (!HintBox(cv, text, box)) {
    // What the hint named is gone (a trace or marker removed): nothing to show or click.
    hint.Rect = TScreenRect{};
    return;
  }
  hint.Rect = box;
  // Uses the same height as HintBox, so the offset centres a LineHeight line in the box: B 36 and
  // LineHeight 16 put the text 10 pixels down.
  const int B = 2 * cv.TextHeight("H") + 8;
  cv.SetBrush(ui::Brush{ViewProperties->GetUndegroundColor(), ui::BrushStyle::Solid});
  cv.SetPen(ui::Pen{ViewProperties->GetFontColor(), 1, ui::PenStyle::Solid});
  cv.RoundRect(box.Left, box.Top, box.Right, box.Bottom, 9, 9);
  cv.TextOut(box.Left + 4, box.Top + (B - LineHeight + 1) / 2, text);
  cv.SetBrushStyle(ui::BrushStyle::Clear);
}

// ---------------------------------------------------------------------------------------------
// Click actions

void TDrawingPlane::RunClickActions() {
  // Runs a click's actions in a fixed order: the hint box, then the first hovered channel label,
  // then every hovered time-domain label, then each trace's title boxes and marker readouts. Any
  // action may open a popup during which the chart can be destroyed, so self is checked after each
  // step and traces are looked up by index each time rather than held.
  QPointer<TDrawingPlane> self(this);
  TMeasureList* list = Traces();
  // 1. The hint box acts as its element.
  if (HitKind == 19) {
    TMeasurement* active = ActiveTrace();
    switch (HintKind) {
      case 1: EditCaption(); break;
      case 3: case 9: ToggleFreqCenterPriority(); break;
      case 4: EditStimFirst(); break;
      case 6: PickPoints(); break;
      case 7: PickIFBW(); break;
      case 8: TogglePowerLevel(); break;
      case 10: EditStimSecond(); break;
      case 14: if (Popups) Popups->OpenPickList(TChartPopups::TPickList::Format); break;
      case 15: EditScale(HitTrace); break;
      case 16: EditRefValue(HitTrace); break;
      case 17: case 20: ToggleTimeCenterPriority(); break;
      case 18: EditTimeFirst(); break;
      case 21: EditTimeSecond(); break;
      // The marker hint edits the marker of the active trace, with HitMarker as its tag.
      case 27: if (active != nullptr) EditMarkerStimulus(active->TraceIndex, HitMarker); break;
      default: break;
    }
    if (!self) return;
  }
  // 2. The first hovered label of the channel.
  auto hovered = [this](int k) { return LabelHotAreas[static_cast<size_t>(k)].Hover; };
  // Only the first hovered label in this order runs; the two stimulus-name labels share one
  // toggle.
  if (hovered(2) || hovered(8))
    ToggleFreqCenterPriority();
  else if (hovered(3))
    EditStimFirst();
  else if (hovered(5))
    PickPoints();
  else if (hovered(6))
    PickIFBW();
  else if (hovered(9))
    EditStimSecond();
  else if (hovered(1))
    EditCaption();
  else if (hovered(7))
    TogglePowerLevel();
  if (!self) return;
  // 3. Every hovered time-domain label.
  TMeasurement* active = ActiveTrace();
  // Time-domain labels act only while the active trace has a transform on, and every hovered one
  // runs.
  if (active != nullptr && active->IsTransformActive()) {
    if (hovered(10) || hovered(13)) ToggleTimeCenterPriority();
    if (hovered(11)) EditTimeFirst();
    if (hovered(14)) EditTimeSecond();
  }
  // 4., 5. Title boxes and marker readouts; the list is read afresh at every step.
  const bool oneMarkers = View != nullptr && View->GetOneMeasurementMarkers();
  auto readouts = [&](int i) {
    TMeasurement* trace = list != nullptr ? list->GetMeasurement(i) : nullptr;
    if (trace == nullptr || trace->Markers == nullptr) return;
    // The hovered tags are gathered before any keypad opens. The markers are counted once per
    // trace, and the reference marker comes last.
    std::vector<int> tags;
    const int count = trace->Markers->GetMarkerCount();
    for (int tag = 0; tag < count; ++tag) {
      if (TMarker* m = MarkerOf(trace, tag); m != nullptr && m->ReadoutHover) tags.push_back(tag);
    }
    if (TMarker* r = MarkerOf(trace, TMarker::ReferenceTag); r != nullptr && r->ReadoutHover)
      tags.push_back(TMarker::ReferenceTag);
    for (int tag : tags) {
      if (!self) return;
      EditMarkerStimulus(i, tag);
    }
  };
  for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
    if (!self) return;
    TMeasurement* trace = list->GetMeasurement(i);
    if (trace == nullptr) continue;
    const THotArea* areas = trace->TitleHotAreas;
    // At most one title box per trace acts: the first hovered of mode, format, scale and
    // reference.
    if (areas[1].Hover) {
      if (Popups) Popups->OpenPickList(TChartPopups::TPickList::MeasMode);
    } else if (areas[2].Hover) {
      if (Popups) Popups->OpenPickList(TChartPopups::TPickList::Format);
    } else if (areas[3].Hover) {
      EditScale(i);
    } else if (areas[4].Hover) {
      EditRefValue(i);
    }
    if (!oneMarkers) readouts(i);
  }
  if (!self) return;
  if (oneMarkers) {
    if (TMeasurement* a = ActiveTrace()) readouts(a->TraceIndex);
  }
}

// The hint is dismissed first. EditText returns whether the edit was accepted, and the caption is
// applied only then and only if the chart still exists.
void TDrawingPlane::EditCaption() {
  HintKind = 0;
  if (Popups == nullptr || View == nullptr) return;
  std::string text = View->GetMeasCaption();
  QPointer<TDrawingPlane> self(this);
  const bool ok = Popups->EditText(text);
  if (ok && self) ApplyCaption(text);
}

void TDrawingPlane::ApplyCaption(const std::string& text) {
  if (View != nullptr) View->SetMeasCaption(text);
}

void TDrawingPlane::ToggleFreqCenterPriority() {
  TRange* range = View != nullptr ? View->GetRange() : nullptr;
  if (range != nullptr) range->SetFreqCenterPriority(!range->FreqCenterPriority);
}

void TDrawingPlane::TogglePowerLevel() {
  // Power toggles by asking for the opposite of the current 20 dB attenuator state.
  if (ScannerModule != nullptr) ScannerModule->SetLowPower(!ScannerModule->Attenuator20dB);
}

void TDrawingPlane::ToggleTimeCenterPriority() {
  if (View != nullptr) View->SetTimeCenterPriority(!View->GetTimeCenterPriority());
}

// In a segment sweep, both points and IFBW open the segment editor instead of their pick list.
void TDrawingPlane::PickPoints() {
  if (Popups == nullptr) return;
  if (SegmentSweep(View != nullptr ? View->GetRange() : nullptr))
    Popups->RunSegmentEditor();
  else
    Popups->OpenPickList(TChartPopups::TPickList::Points);
}

void TDrawingPlane::PickIFBW() {
  if (Popups == nullptr) return;
  if (SegmentSweep(View != nullptr ? View->GetRange() : nullptr))
    Popups->RunSegmentEditor();
  else
    Popups->OpenPickList(TChartPopups::TPickList::IFBW);
}

// ---- Keypad values ------------------------------------------------------------------------

double TDrawingPlane::GetStimEntry(bool second, bool center) const {
  // The value a stimulus keypad shows: the second entry is stop or, under centre priority, span;
  // the first entry is start or centre. Without a range it is 0.
  const TRange* range = View != nullptr ? View->GetRange() : nullptr;
  if (range == nullptr) return 0.0;
  if (center) return second ? range->GetSpan() : range->GetCenterFrequency();
  return second ? range->MaxFrequency : range->MinFrequency;
}

void TDrawingPlane::SetStimEntry(bool second, bool center, double value) {
  TRange* range = View != nullptr ? View->GetRange() : nullptr;
  // Non-finite input and an absent range are ignored, in the same way as in SetTimeEntry.
  if (range == nullptr || !std::isfinite(value)) return;
  if (center) {
    second ? range->SetSpan(value) : range->SetCenterFrequency(value);
  } else {
    second ? range->SetStopFrequency(value) : range->SetStartFrequency(value);
  }
}

double TDrawingPlane::GetTimeEntry(bool second, bool center) const {
  // The time-domain counterpart, in the view's transform unit; it is 0 without a view.
  if (View == nullptr) return 0.0;
  if (center) return second ? View->GetTransformSpanInUnit() : View->GetTransformCenterInUnit();
  return second ? View->GetTransformStopInUnit() : View->GetTransformStartInUnit();
}

void TDrawingPlane::SetTimeEntry(bool second, bool center, double value) {
  if (View == nullptr || !std::isfinite(value)) return;
  if (center) {
    second ? View->SetTransformSpanInUnit(value) : View->SetTransformCenterInUnit(value);
  } else {
    second ? View->SetTransformStopInUnit(value) : View->SetTransformStartInUnit(value);
  }
}

// Chooses the distance unit from the module's metric-system setting, which falls back to
// UnitMetres when there is no module. A setting outside 0 to 2 gives no unit.
void TDrawingPlane::DistanceUnit(int& kind, int& index) {
  const int system = ScannerModule != nullptr ? ScannerModule->MetricSystem : TScannerModule::UnitMetres;
  switch (system) {
    case 0: kind = ukTime, index = 3; break;
    case 1: kind = ukMetricLength, index = 0; break;
    case 2: kind = ukImperialLength, index = 1; break;
    default: kind = ukNone, index = 0; break;
  }
}

// Chooses the unit for a trace's response. Formats 0, 16, 17 and 19 read in dB, or dBm when the
// trace measures power. Format 3 uses the time unit at index 3. Format 7 uses milliwatts for power
// and no unit otherwise. Any other format has no unit.
void TDrawingPlane::ResponseUnit(const TMeasurement& trace, int& kind, int& index) {
  const bool power = trace.MeasMode == tracecodes::Power;
  index = 0;
  switch (trace.TraceFormat) {
    case 0: case 16: case 17: case 19: kind = power ? ukDbm : ukDecibel; break;
    case 3: kind = ukTime, index = 3; break;
    case 7: kind = power ? ukMilliwatt : ukNone; break;
    default: kind = ukNone; break;
  }
}

// ---- Numeric entries ----------------------------------------------------------------------

void TDrawingPlane::EditStimEntry(bool second) {
  // A segment sweep always opens the segment editor, digital panel or not; otherwise a keypad
  // opens only with the digital panel. The title comes from [second][center], and the centre
  // priority is fixed when the keypad opens. Every callback checks the guarded chart and reads the
  // range afresh; once the chart is gone, the value is 0, the gap (0, 0) and the range unbounded.
  TRange* range = View != nullptr ? View->GetRange() : nullptr;
  if (Popups == nullptr || range == nullptr) return;
  if (SegmentSweep(range)) {
    Popups->RunSegmentEditor();
    return;
  }
  if (!DigitalPanel()) return;
  const bool center = range->FreqCenterPriority;
  const char* const titles[2][2] = {{TranslationKey("Start Frequency"), TranslationKey("Center Frequency")},
                                    {TranslationKey("Stop Frequency"), TranslationKey("Span Frequency")}};
  QPointer<TDrawingPlane> self(this);
  Popups->OpenKeypad(TranslateText(titles[second][center]), 1, ukFrequency,
                     [self, second, center](double v) { if (self) self->SetStimEntry(second, center, v); },
                     [self, second, center] { return self ? self->GetStimEntry(second, center) : 0.0; },
                     TShownUnit::Scaled,
                     WithGap(
                         [self, second, center] {
                           const TRange* r = self && self->View != nullptr ? self->View->GetRange() : nullptr;
                           return r != nullptr ? r->StimEntryGap(second, center) : std::make_pair(0.0, 0.0);
                         },
                         WithinRange([self, second, center] {
                           const TRange* r = self && self->View != nullptr ? self->View->GetRange() : nullptr;
                           return r != nullptr ? r->StimEntryRange(second, center) : std::make_pair(-HUGE_VAL, HUGE_VAL);
                         })));
}

// Opens the distance keypad for the time-domain start, stop, centre or span, with centre priority
// taken when it opens. Its range comes from the time-domain settings for the current range, and
// DistanceKeypadBasis supplies the distance unit.
void TDrawingPlane::EditTimeEntry(bool second) {
  if (Popups == nullptr || View == nullptr || !DigitalPanel()) return;
  const bool center = View->GetTimeCenterPriority();
  int kind = 0, index = 0;
  DistanceUnit(kind, index);
  QPointer<TDrawingPlane> self(this);
  // The keypad follows the distance unit: what is typed is read in the unit it shows at Ok.
  Popups->OpenKeypad(TranslateText("Distance"), index, kind,
                     [self, second, center](double v) {
                       if (self) self->SetTimeEntry(second, center, v);
                     },
                     [self, second, center] { return self ? self->GetTimeEntry(second, center) : 0.0; },
                     TShownUnit::Scaled, WithinRange([self, second, center] {
                       const TRange* r = self && self->View != nullptr ? self->View->GetRange() : nullptr;
                       return TTimeDomainSettings::TransformEntryRangeInUnit(r, second, center);
                     }, DistanceKeypadBasis));
}

namespace {

// The trace of the chart's list that a keypad was opened for, found by its serial wherever it
// stands now, while the chart lives: null once it was deleted, also when another trace took its
// index (and perhaps its address) meanwhile.
TMeasurement* TraceBySerial(const QPointer<TDrawingPlane>& chart, uint64_t serial) {
  TMeasureList* list = chart ? chart->Traces() : nullptr;
  if (list == nullptr) return nullptr;
  for (int i = 0; i < list->GetCount(); ++i) {
    if (TMeasurement* t = list->GetMeasurement(i); t != nullptr && t->GetSerial() == serial) return t;
  }
  return nullptr;
}

// The marker of trace that a keypad was opened for, by its serial: its tag may have changed.
TMarker* MarkerBySerial(TMeasurement* trace, uint64_t serial) {
  if (trace == nullptr || trace->Markers == nullptr) return nullptr;
  const TMarkerList& markers = *trace->Markers;
  for (int i = 0; i < markers.GetCount(); ++i) {
    if (TMarker* m = markers.GetMarker(i); m != nullptr && m->GetSerial() == serial) return m;
  }
  return nullptr;
}

// Whether a marker's stimulus on the trace is typed as a distance.
bool DistanceFormat(const TMeasurement& trace) { return trace.TraceFormat == 18 || trace.TraceFormat == 19; }

}  // namespace

// Scale and reference value share one keypad path and differ only in title and in the trace's
// getter, setter and range.
void TDrawingPlane::EditScale(int traceIndex) {
  EditTraceEntry(traceIndex, TranslationKey("Scale"), &TMeasurement::GetEntryScale, &TMeasurement::SetEntryScale,
                 &TMeasurement::EntryScaleRange);
}

void TDrawingPlane::EditRefValue(int traceIndex) {
  EditTraceEntry(traceIndex, TranslationKey("Reference Value"), &TMeasurement::GetEntryRefValue,
                 &TMeasurement::SetEntryRefValue, &TMeasurement::EntryRefValueRange);
}

// Opens a keypad for one trace value. The trace is picked by index now but followed by serial
// afterwards, so Ok writes to the same trace even after the list is reordered, and to nothing once
// it is deleted. Non-finite input is dropped. Nothing opens without popups, a trace at that index,
// or the digital panel.
void TDrawingPlane::EditTraceEntry(int traceIndex, const char* title, double (TMeasurement::*get)() const,
                                   void (TMeasurement::*set)(double),
                                   std::pair<double, double> (TMeasurement::*range)() const) {
  TMeasureList* list = Traces();
  TMeasurement* trace = list != nullptr ? list->GetMeasurement(traceIndex) : nullptr;
  if (Popups == nullptr || trace == nullptr || !DigitalPanel()) return;
  int kind = 0, index = 0;
  ResponseUnit(*trace, kind, index);
  QPointer<TDrawingPlane> self(this);
  // The keypad outlives the click: Ok writes into the trace it was opened for, in the unit the
  // trace speaks then, which the keypad follows.
  const uint64_t serial = trace->GetSerial();
  Popups->OpenKeypad(
      TranslateText(title), index, kind,
      [self, serial, set](double v) {
        TMeasurement* t = TraceBySerial(self, serial);
        if (t != nullptr && std::isfinite(v)) (t->*set)(v);
      },
      [self, serial, get] {
        TMeasurement* t = TraceBySerial(self, serial);
        return t != nullptr ? (t->*get)() : 0.0;
      },
      TShownUnit::Fixed, [self, serial, range] {
        TKeypadBasis b;
        if (const TMeasurement* t = TraceBySerial(self, serial)) {
          ResponseUnit(*t, b.UnitKind, b.UnitIndex);
          // What the trace's setter takes without a clamp: the keypad refuses a value outside.
          std::tie(b.Low, b.High) = (t->*range)();
        } else {
          b.Refusal = TMeasurement::DeletedText();
        }
        return b;
      });
}

// Opens a keypad for a marker's position, titled Distance on formats 18 and 19 and Frequency
// otherwise. Trace and marker are followed by serial, so a renumbered marker is still found and a
// deleted one takes nothing.
void TDrawingPlane::EditMarkerStimulus(int traceIndex, int tag) {
  TMeasureList* list = Traces();
  TMeasurement* trace = list != nullptr ? list->GetMeasurement(traceIndex) : nullptr;
  TMarker* marker = MarkerOf(trace, tag);
  if (Popups == nullptr || marker == nullptr || !DigitalPanel()) return;
  // A table that was never laid out is laid out now, on the last picture, for the keypad's place.
  if (marker->ReadoutRect.IsEmpty() && KeptCanvas().Width() > 0 && KeptCanvas().Height() > 0) {
    BeginLayers(KeptCanvas());
    DrawMarkerTable(*trace);
    EndLayers();
  }
  // The basis at opening sets the keypad's first unit; the last callback rebuilds it on each call
  // from the marker as it then is.
  const TKeypadBasis opened = MarkerKeypadBasis(marker, DistanceFormat(*trace));
  QPointer<TDrawingPlane> self(this);
  const uint64_t traceSerial = trace->GetSerial();
  const uint64_t markerSerial = marker->GetSerial();
  // The keypad follows the marker's readout: from the reference or not, in the trace's
  // stimulus unit; Ok applies what it shows then.
  Popups->OpenKeypad(
      TranslateText(DistanceFormat(*trace) ? "Distance" : "Frequency"), opened.UnitIndex, opened.UnitKind,
      [self, traceSerial, markerSerial](double v) {
        TMarker* m = MarkerBySerial(TraceBySerial(self, traceSerial), markerSerial);
        if (m != nullptr && std::isfinite(v)) m->SetShownArgument(v);
      },
      // The readout's position: from the reference while the reference is on.
      [self, traceSerial, markerSerial] {
        TMarker* m = MarkerBySerial(TraceBySerial(self, traceSerial), markerSerial);
        return m != nullptr ? m->GetShownArgument() : 0.0;
      },
      TShownUnit::Fixed, [self, traceSerial, markerSerial] {
        TMeasurement* t = TraceBySerial(self, traceSerial);
        return MarkerKeypadBasis(MarkerBySerial(t, markerSerial), t != nullptr && DistanceFormat(*t));
      });
}

// Returns the distance unit alone, with no range, caption or origin.
TKeypadBasis TDrawingPlane::DistanceKeypadBasis() {
  TKeypadBasis b;
  DistanceUnit(b.UnitKind, b.UnitIndex);
  return b;
}

// Builds the marker keypad's basis. It uses the frequency unit at index 1 unless the stimulus is a
// distance. It sets origin R when an ordinary marker reads from an enabled reference. It adds a
// caption of the marker's shown name and the quantity, and the accepted range of shown positions.
// A marker that is gone gives only the refusal text.
TKeypadBasis TDrawingPlane::MarkerKeypadBasis(const TMarker* marker, bool distance) {
  TKeypadBasis b;
  if (marker == nullptr) {
    b.Refusal = TMarker::DeletedText();
    return b;
  }
  b.UnitKind = ukFrequency, b.UnitIndex = 1;
  if (distance) DistanceUnit(b.UnitKind, b.UnitIndex);
  if (!marker->IsReference() && marker->GetList()->EnableReference) b.Origin = "R";
  b.Caption = marker->GetShownName() + " " + TranslateText(distance ? "Distance" : "Frequency");
  // A position off the sweep would be clamped to its end: the keypad refuses it.
  std::tie(b.Low, b.High) = marker->ShownArgumentRange();
  return b;
}
