// The analysis work of one paint: every readout a marker table shows (statistics, flatness,
// bandwidth, filter) and every tracking marker's search runs once per paint and list, however
// the tables are laid out, and the table shows the figures of the data, markers and format of
// that paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/NumberFormat.h"
#include "display/ChartText.h"
#include "tests/display/ChartLabelRig.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MarkerTrace.h"

namespace {

using chartlabels::ChartRig;

// A band-pass shape: high in the middle of 100..1100 MHz, falling off on both sides.
TComplex PerPaintBump(double f) {
  const double x = (f - 600.0) / 120.0;
  return TComplex{0.05 + 0.9 * std::exp(-x * x), 0.0};
}

// The same shape, narrower and off the middle.
TComplex PerPaintNarrowBump(double f) {
  const double x = (f - 450.0) / 60.0;
  return TComplex{0.05 + 0.9 * std::exp(-x * x), 0.0};
}

// Two traces with four markers each (pass band between markers 1 and 2, stop band between 3 and
// 4, the last two tracking the maximum and the minimum) and every readout of the table on.
void PerPaintBusyTraces(ChartRig& rig) {
  rig.view.list.AddMeasurement(0, 16);
  rig.LoadData(PerPaintBump);
  for (int i = 0; i < 2; ++i) {
    TMarkerList& list = *rig.Trace(i).Markers;
    for (int m = 0; m < 4; ++m) {
      ASSERT_TRUE(list.AddMarker());
      list.FindMarker(m)->SetRelativeX(0.2 + 0.2 * m);
    }
    list.FindMarker(2)->SetSearchFunction(1);
    list.FindMarker(2)->SetTracking(true);
    list.FindMarker(3)->SetSearchFunction(0);
    list.FindMarker(3)->SetTracking(true);
    list.SetStatistics(true);
    list.SetFlatness(true);
    list.SetBandwidthSearch(true);
    list.SetRFFilterStats(true);
    ASSERT_TRUE(list.IsStopbandValid());
    list.UpdateMarkers();
  }
}

// Room for both traces' whole tables.
void PaintWhole(ChartRig& rig) { rig.Paint(900, 600); }

TMarkerList::TReadoutCounts CountsOf(ChartRig& rig, int trace) { return rig.Trace(trace).Markers->ReadoutCounts; }

void ZeroPerPaintCounts(ChartRig& rig) {
  for (int i = 0; i < 2; ++i) rig.Trace(i).Markers->ReadoutCounts = {};
}

TEST(MarkerSearchesPerPaint, EachReadoutAndSearchRunsOncePerPaint) {
  using Counts = TMarkerList::TReadoutCounts;
  // A paint refreshes every list (statistics, flatness, the two tracking searches); only a list
  // whose table shows reads its bandwidth and filter readouts.
  const Counts shown{1, 1, 1, 1, 2};
  const Counts hidden{0, 0, 1, 1, 2};
  struct Case {
    const char* name;
    std::function<void(ChartRig&)> setUp;   // before the first paint
    std::function<void(ChartRig&)> change;  // between the first paint and the counted one
    Counts first, second;                   // the counts of the lists of traces 1 and 2
  };
  const Case cases[] = {
      {"a repaint on the same data", [](ChartRig&) {}, [](ChartRig&) {}, shown, shown},
      {"a paint after new data", [](ChartRig&) {},
       [](ChartRig& rig) { rig.LoadData(PerPaintNarrowBump); }, shown, shown},
      {"a paint after a pass band marker moved", [](ChartRig&) {},
       [](ChartRig& rig) { rig.Trace(0).Markers->FindMarker(1)->SetRelativeX(0.5); }, shown, shown},
      {"a paint after a format change", [](ChartRig&) {},
       [](ChartRig& rig) {
         rig.Trace(0).SetFormat(1);
         rig.Trace(1).SetFormat(1);
       },
       shown, shown},
      {"tables side by side", [](ChartRig& rig) { rig.view.markerAlign = IChartView::AlignHor; },
       [](ChartRig&) {}, shown, shown},
      {"tables one under another", [](ChartRig& rig) { rig.view.markerAlign = IChartView::AlignVert; },
       [](ChartRig&) {}, shown, shown},
      {"only the active trace's table", [](ChartRig& rig) { rig.view.oneMeasurementMarkers = true; },
       [](ChartRig&) {}, hidden, shown},
  };
  for (const Case& c : cases) {
    ChartRig rig;
    PerPaintBusyTraces(rig);
    rig.view.oneMeasurementMarkers = false;
    rig.view.markerAlign = IChartView::AlignNone;
    rig.view.list.SetActive(1);
    c.setUp(rig);
    PaintWhole(rig);
    c.change(rig);
    ZeroPerPaintCounts(rig);
    PaintWhole(rig);
    for (int i = 0; i < 2; ++i) {
      const Counts want = i == 0 ? c.first : c.second;
      const Counts got = CountsOf(rig, i);
      EXPECT_EQ(got.Bandwidth, want.Bandwidth) << c.name << ", trace " << i + 1;
      EXPECT_EQ(got.Filter, want.Filter) << c.name << ", trace " << i + 1;
      EXPECT_EQ(got.Statistics, want.Statistics) << c.name << ", trace " << i + 1;
      EXPECT_EQ(got.Flatness, want.Flatness) << c.name << ", trace " << i + 1;
      EXPECT_EQ(got.MarkerSearches, want.MarkerSearches) << c.name << ", trace " << i + 1;
    }
  }
}

// The marker numeric entry lays out one table outside a paint, on the last picture.
TEST(MarkerSearchesPerPaint, ATableLaidOutOnItsOwnReadsEachReadoutOnce) {
  ChartRig rig;
  PerPaintBusyTraces(rig);
  rig.view.oneMeasurementMarkers = false;
  PaintWhole(rig);
  ZeroPerPaintCounts(rig);
  rig.chart->BeginLayers(*rig.canvas);
  rig.chart->DrawMarkerTable(rig.Trace(0));
  rig.chart->EndLayers();
  EXPECT_EQ(CountsOf(rig, 0).Bandwidth, 1u);
  EXPECT_EQ(CountsOf(rig, 0).Filter, 1u);
  EXPECT_FALSE(rig.Trace(0).Markers->FindMarker(0)->ReadoutRect.IsEmpty());
}

// The texts drawn inside the first trace's table, top to bottom.
std::vector<std::string> PerPaintTableTexts(ChartRig& rig) {
  const TScreenRect table = rig.Trace(0).Markers->TableRect;
  std::vector<std::string> texts;
  for (const auto& c : rig.Texts())
    if (table.Contains(TScreenPoint{c.points[0].x(), c.points[0].y()})) texts.push_back(c.text);
  return texts;
}

// The text of the first row of the first trace's table with this label, "<none>" without one.
std::string PerPaintRow(ChartRig& rig, const std::string& label) {
  const std::string prefix = ChartText::PadRight(label, 6) + " ";
  for (const std::string& text : PerPaintTableTexts(rig))
    if (text.rfind(prefix, 0) == 0) return text.substr(prefix.size());
  return "<none>";
}

TEST(MarkerSearchesPerPaint, TheTableShowsTheFiguresOfItsOwnPaint) {
  struct Case {
    const char* name;
    std::function<void(ChartRig&)> change;
    bool holdsData;  // the readouts read a value after the change
  };
  const Case cases[] = {
      {"new data", [](ChartRig& rig) { rig.LoadData(PerPaintNarrowBump); }, true},
      {"a pass band marker moved", [](ChartRig& rig) { rig.Trace(0).Markers->FindMarker(1)->SetRelativeX(0.5); }, true},
      {"another format", [](ChartRig& rig) { rig.Trace(0).SetFormat(1); }, true},
      {"data that holds no value", [](ChartRig& rig) { rig.LoadData([](double) { return TComplex{0.0, 0.0}; }); },
       false},
  };
  for (const Case& c : cases) {
    ChartRig rig;
    PerPaintBusyTraces(rig);
    rig.view.list.SetActive(0);
    PaintWhole(rig);
    PaintWhole(rig);
    const std::vector<std::string> before = PerPaintTableTexts(rig);
    ASSERT_NE(PerPaintRow(rig, "rej"), "<none>") << c.name;
    c.change(rig);
    PaintWhole(rig);
    TMarkerList& list = *rig.Trace(0).Markers;
    const TMeasurement& trace = rig.Trace(0);
    const std::string noData = TMarker::NoDataText();
    auto stim = [&](double v) { return FormatNumberWithUnit(8, trace.GetStimulusUnitText(), v); };
    auto resp = [&](double v) { return FormatNumberWithUnit(5, trace.GetResponseUnitText(), v); };
    // The band searched afresh, without any cache, on the data and markers of now.
    const TBandResult band = list.ComputeBandwidth();
    EXPECT_EQ(band.RefHoldsData, c.holdsData) << c.name;
    EXPECT_EQ(list.StatHoldsData, c.holdsData) << c.name;
    const std::string bw = !band.RefHoldsData ? noData : stim(band.Found ? band.High - band.Low : 0.0);
    EXPECT_EQ(PerPaintRow(rig, "BW"), bw) << c.name;
    EXPECT_EQ(PerPaintRow(rig, "mean"), list.StatHoldsData ? resp(list.StatMean) : noData) << c.name;
    const TFilterResult filter = TTraceStatistics::Filter(
        list.Trace(), std::min(list.FindMarker(0)->Argument, list.FindMarker(1)->Argument),
        std::max(list.FindMarker(0)->Argument, list.FindMarker(1)->Argument),
        std::min(list.FindMarker(2)->Argument, list.FindMarker(3)->Argument),
        std::max(list.FindMarker(2)->Argument, list.FindMarker(3)->Argument), true);
    EXPECT_EQ(PerPaintRow(rig, "rej"), filter.HoldsData ? resp(filter.Rejection) : noData) << c.name;
    for (int tag = 0; tag < 4; ++tag) {
      const TMarker& m = *list.FindMarker(tag);
      EXPECT_NE(rig.FindText(" " + m.GetValueText()), nullptr) << c.name << ", marker " << tag + 1;
    }
    // Each change shows in the table: nothing of the picture before stays.
    EXPECT_NE(PerPaintTableTexts(rig), before) << c.name;
  }
}

}  // namespace
