// Every text a chart of the running program draws, at 800 x 600 and at the least size the main
// window takes, in every channel layout and every format, with four traces and the active
// trace's marker table in every channel, and again with every trace's markers, their tables free,
// side by side or one under another, at chart fonts up to the largest:
// no text is printed over another, across the plot's frame or past the chart's edge (where it
// would be cut), and the markers' flags keep inside the plot's frame. Texts that do not fit are
// shortened or left out by the chart itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "display/ChartView.h"
#include "shell/MainFrm.h"
#include "tests/dialogs/ProgramRig.h"
#include "model/Range.h"
#include "traces/FormatMath.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/ImageCanvas.h"

namespace {

// Draws as the window does and keeps the box of every text, measured with the font in force.
class TextBoxCanvas : public ui::ImageCanvas {
 public:
  struct Box {
    ui::Rect rect;
    std::string text;
  };
  using ui::ImageCanvas::ImageCanvas;
  std::vector<Box> boxes;

 protected:
  void DoText(int x, int y, std::string_view text, int underline) override {
    if (!text.empty()) {
      const int w = TextWidth(text);
      const int h = TextHeight(text);
      boxes.push_back(Box{ui::Rect(x, y, x + w, y + h), std::string(text)});
    }
    ui::ImageCanvas::DoText(x, y, text, underline);
  }
};

bool Overlap(const ui::Rect& a, const ui::Rect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

std::string Describe(const TextBoxCanvas::Box& b) {
  std::ostringstream s;
  s << '"' << b.text << "\" (" << b.rect.Left << ',' << b.rect.Top << ")-(" << b.rect.Right << ',' << b.rect.Bottom << ')';
  return s.str();
}

// The problems of one chart's picture: texts over texts, texts past the edge. A marker's flag
// marks a place on the plot, as the trace does, and lies over whatever is there on the plot;
// flags are no text of the layout, but they keep inside the plot's frame, off the rows and the
// numbers around it.
std::vector<std::string> TextProblems(TDrawingPlane& chart, const TMeasureList& traces) {
  TextBoxCanvas canvas(chart.width(), chart.height());
  chart.Paint(canvas);
  // A flag's text, its marker's number (or its search's word), stands at the flag's left + 1.
  struct FlagText {
    ui::Rect rect;
    std::string text;
    bool tracking;
  };
  std::vector<FlagText> flags;
  for (int t = 0; t < traces.GetCount(); ++t) {
    const TMarkerList* markers = traces.GetMeasurement(t)->Markers;
    if (markers == nullptr) continue;
    std::vector<const TMarker*> all;
    for (int tag = 0; tag < markers->GetMarkerCount(); ++tag) all.push_back(markers->FindMarker(tag));
    if (markers->EnableReference) all.push_back(markers->GetReferenceMarker());
    for (const TMarker* m : all) {
      if (m == nullptr || m->FlagRect.IsEmpty()) continue;
      const std::string name = m->Tag == TMarker::ReferenceTag ? std::string("R") : std::to_string(m->Tag + 1);
      flags.push_back({ui::Rect(m->FlagRect.Left, m->FlagRect.Top, m->FlagRect.Right, m->FlagRect.Bottom), name,
                       m->Tracking});
    }
  }
  auto isFlag = [&](const TextBoxCanvas::Box& b) {
    return std::any_of(flags.begin(), flags.end(), [&](const FlagText& f) {
      return (f.tracking || b.text == f.text) && b.rect.Left == f.rect.Left + 1 && b.rect.Top >= f.rect.Top &&
             b.rect.Top < f.rect.Bottom;
    });
  };
  const ui::Rect& plot = chart.PlotRect;
  const ui::Rect framed(plot.Left - 1, plot.Top - 1, plot.Right + 1, plot.Bottom + 1);
  auto onPlot = [&](const ui::Rect& r) {
    return r.Left >= framed.Left && r.Right <= framed.Right && r.Top >= framed.Top && r.Bottom <= framed.Bottom;
  };
  std::vector<std::string> problems;
  const ui::Rect client(0, 0, canvas.Width(), canvas.Height());
  std::vector<TextBoxCanvas::Box> boxes;
  std::vector<TextBoxCanvas::Box> flagTexts;
  for (const TextBoxCanvas::Box& b : canvas.boxes) (isFlag(b) ? flagTexts : boxes).push_back(b);
  for (const TextBoxCanvas::Box& f : flagTexts) {
    if (!onPlot(f.rect)) problems.push_back("flag off the plot: " + Describe(f));
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    const ui::Rect& r = boxes[i].rect;
    // A text is on the plot (the scale's numbers, the marker tables) or off it (the rows
    // around it), never across its frame.
    if (Overlap(r, framed) && !onPlot(r)) problems.push_back("across the plot's frame: " + Describe(boxes[i]));
    if (r.Left < client.Left || r.Top < client.Top || r.Right > client.Right || r.Bottom > client.Bottom)
      problems.push_back("past the edge: " + Describe(boxes[i]));
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      if (Overlap(r, boxes[j].rect)) problems.push_back(Describe(boxes[i]) + " over " + Describe(boxes[j]));
    }
  }
  return problems;
}

// One walk: how the marker tables are aligned, whose markers show and the chart font's size.
struct ChartTextsCase {
  const char* name;
  int align;
  bool everyTracesMarkers;  // every trace has markers and every trace's show
  int fontSize;
};

// Markers at the start, the middle and the stop of a trace: a table of three rows, flags at both
// edges of the plot.
void AddChartTextsMarkers(TMeasurement& trace, const TRange& range) {
  TMarkerList* markers = trace.Markers;
  if (markers == nullptr) return;
  const double at[3] = {0.0, 0.5, 1.0};
  for (const double a : at) {
    if (!markers->AddMarker()) return;
    markers->FindMarker(markers->GetMarkerCount() - 1)
        ->SetArgument(range.MinFrequency + a * (range.MaxFrequency - range.MinFrequency));
  }
}

void PrintTo(const ChartTextsCase& c, std::ostream* os) { *os << c.name; }

class ChartTextsNeverOverlap : public ProgramRig {
 protected:
  // Every chart of every layout at 800 x 600 and at the least window size; the problems found.
  // Counts the charts, and the traces with markers and the marker tables shown in the one chart
  // of 800 x 600.
  struct RoomyTables {
    int withMarkers = 0;
    int shown = 0;
  };
  std::vector<std::string> Walk(const ChartTextsCase& c, int& charts, RoomyTables& roomy) {
    std::vector<std::string> problems;
    EXPECT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
      ViewProperties->SetFontSize(c.fontSize);
      MainFrm->resize(800, 600);
      WaitFor([] { return MainFrm->width() == 800 && MainFrm->height() == 600; }, std::chrono::seconds(5));
      // The least size the window takes: its soft-key columns and the least graph area.
      MainFrm->resize(1, 1);
      WaitFor([] { return MainFrm->size() == MainFrm->minimumSize(); }, std::chrono::seconds(5));
      const QSize least = MainFrm->size();
      // Four traces in every channel: four title rows, and the traces' numbers beside the plot.
      for (int v = 0; v < 4; ++v) {
        TRangeView* view = MainFrm->GetView(v);
        if (view == nullptr || view->GetTraces() == nullptr) continue;
        TMeasureList& traces = *view->GetTraces();
        while (traces.GetCount() < 4) traces.AddMeasurement(0, fmtLogMag);
        if (c.everyTracesMarkers) {
          // Side by side the traces after the first read out their values only.
          if (c.align == IChartView::AlignHor) traces.SetMarkerCouple(true);
          for (int t = 0; t < traces.GetCount(); ++t) AddChartTextsMarkers(*traces.GetMeasurement(t), *view->Range);
          view->SetOneMeasurementMarkers(false);
          view->SetMarkerAlign(c.align);
          EXPECT_EQ(view->GetMarkerAlign(), c.align) << c.name;
        } else {
          // Two markers on the active trace: their table on the plot.
          TMarkerList* markers = traces.GetActive()->Markers;
          if (markers != nullptr && markers->AddMarker() && markers->AddMarker()) {
            const TRange& range = *view->Range;
            markers->FindMarker(1)->SetArgument(range.MinFrequency + 0.8 * (range.MaxFrequency - range.MinFrequency));
          }
        }
      }
      for (const QSize size : {QSize(800, 600), least}) {
        MainFrm->resize(size);
        WaitFor([size] { return MainFrm->size() == size; }, std::chrono::seconds(5));
        for (int layout = 0; layout < TMainFrm::kLayoutCount; ++layout) {
          MainFrm->SetChannelLayout(layout);
          MainFrm->SetChannelCount(TMainFrm::LayoutChannelCount(layout));
          for (int format = fmtLogMag; format <= fmtDtfReturnLoss; ++format) {
            for (int v = 0; v < MainFrm->ChannelCount; ++v) {
              TRangeView* view = MainFrm->GetView(v);
              if (view == nullptr || view->GetTraces() == nullptr) continue;
              for (int t = 0; t < view->GetTraces()->GetCount(); ++t) view->GetTraces()->GetMeasurement(t)->SetFormat(format);
            }
            QCoreApplication::processEvents();
            for (int v = 0; v < MainFrm->ChannelCount; ++v) {
              TRangeView* view = MainFrm->GetView(v);
              if (view == nullptr || view->DrawingPlane == nullptr) continue;
              ++charts;
              const std::vector<std::string> found = TextProblems(*view->DrawingPlane, *view->GetTraces());
              for (int t = 0; layout == 0 && size == QSize(800, 600) && t < view->GetTraces()->GetCount(); ++t) {
                const TMarkerList* markers = view->GetTraces()->GetMeasurement(t)->Markers;
                if (markers == nullptr || markers->GetMarkerCount() == 0) continue;
                ++roomy.withMarkers;
                if (!markers->TableRect.IsEmpty()) ++roomy.shown;
              }
              for (const std::string& p : found) {
                std::ostringstream where;
                where << c.name << ": " << size.width() << 'x' << size.height() << " layout " << layout << " format "
                      << format << " channel " << v + 1 << " (" << view->DrawingPlane->width() << 'x'
                      << view->DrawingPlane->height() << "): " << p;
                problems.push_back(where.str());
              }
            }
          }
        }
      }
    }));
    return problems;
  }
};

// The first problems, and the first one of each kind further on.
std::string FirstChartTextsProblems(const std::vector<std::string>& problems) {
  std::string s;
  std::vector<std::string> kinds;
  for (size_t i = 0; i < problems.size(); ++i) {
    const std::string& p = problems[i];
    const size_t at = p.find("): ");
    const std::string rest = at == std::string::npos ? p : p.substr(at + 3);
    const std::string kind = rest.substr(0, std::min(rest.find(':'), rest.find('"')));
    const bool firstOfKind = std::find(kinds.begin(), kinds.end(), kind) == kinds.end();
    if (firstOfKind) kinds.push_back(kind);
    if (i < 30 || firstOfKind) s += p + "\n";
  }
  return s;
}

TEST_F(ChartTextsNeverOverlap, AtEverySizeLayoutAndFormat) {
  int charts = 0;
  RoomyTables roomy;
  const std::vector<std::string> problems = Walk({"active trace's markers", IChartView::AlignNone, false, 9}, charts, roomy);
  EXPECT_GE(charts, 2 * 20 * (1 + 2 + 2 + 3 + 3 + 4));
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first ones:\n" << FirstChartTextsProblems(problems);
}

// Several traces' marker tables at once, free or chained side by side or one under another,
// and chart fonts up to the largest the settings take.
class ChartTextsNeverOverlapWithMarkers : public ChartTextsNeverOverlap,
                                          public ::testing::WithParamInterface<ChartTextsCase> {};

TEST_P(ChartTextsNeverOverlapWithMarkers, OfEveryTrace) {
  const ChartTextsCase& c = GetParam();
  int charts = 0;
  RoomyTables roomy;
  const std::vector<std::string> problems = Walk(c, charts, roomy);
  EXPECT_GE(charts, 2 * 20 * (1 + 2 + 2 + 3 + 3 + 4));
  // Where there is room, no table is left out: the one chart of 800 x 600 shows every trace's
  // at the usual font.
  EXPECT_GE(roomy.withMarkers, 4 * 18);
  if (c.fontSize == 9) {
    EXPECT_EQ(roomy.shown, roomy.withMarkers);
  }
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first ones:\n" << FirstChartTextsProblems(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartTextsNeverOverlapWithMarkers,
    ::testing::Values(
        ChartTextsCase{"FreeTables", IChartView::AlignNone, true, 9},
        ChartTextsCase{"SideBySide", IChartView::AlignHor, true, 9},
        ChartTextsCase{"OneUnderAnother", IChartView::AlignVert, true, 9},
        ChartTextsCase{"FreeTablesFont16", IChartView::AlignNone, true, 16},
        ChartTextsCase{"FreeTablesLargestFont", IChartView::AlignNone, true, TViewProperties::kMaxFontSize},
        ChartTextsCase{"SideBySideLargestFont", IChartView::AlignHor, true, TViewProperties::kMaxFontSize},
        ChartTextsCase{"OneUnderAnotherLargestFont", IChartView::AlignVert, true, TViewProperties::kMaxFontSize}),
    [](const ::testing::TestParamInfo<ChartTextsCase>& info) { return std::string(info.param.name); });

}  // namespace
