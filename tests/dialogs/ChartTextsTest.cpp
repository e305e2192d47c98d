// Every text a chart of the running program draws, at 800 x 600 and at the least size the main
// window takes, in every channel layout and every format, with four traces and a marker table
// in every channel:
// no text is printed over another and none runs past the chart's edge (where it would be cut).
// Texts that do not fit are left out by the chart itself.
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
// marks a place on the plot, as the trace does, and lies over whatever is there: flags are no
// text of the layout.
std::vector<std::string> TextProblems(TDrawingPlane& chart, const TMeasureList& traces) {
  TextBoxCanvas canvas(chart.width(), chart.height());
  chart.Paint(canvas);
  std::vector<ui::Rect> flags;
  for (int t = 0; t < traces.GetCount(); ++t) {
    const TMarkerList* markers = traces.GetMeasurement(t)->Markers;
    for (int tag = 0; markers != nullptr && tag < markers->GetMarkerCount(); ++tag) {
      const TScreenRect& f = markers->FindMarker(tag)->FlagRect;
      flags.emplace_back(f.Left, f.Top, f.Right + 1, f.Bottom);
    }
  }
  auto isFlag = [&](const ui::Rect& r) {
    return std::any_of(flags.begin(), flags.end(), [&](const ui::Rect& f) {
      return r.Left >= f.Left && r.Right <= f.Right && r.Top >= f.Top && r.Bottom <= f.Bottom;
    });
  };
  std::vector<std::string> problems;
  const ui::Rect client(0, 0, canvas.Width(), canvas.Height());
  std::vector<TextBoxCanvas::Box> boxes;
  for (const TextBoxCanvas::Box& b : canvas.boxes)
    if (!isFlag(b.rect)) boxes.push_back(b);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const ui::Rect& r = boxes[i].rect;
    if (r.Left < client.Left || r.Top < client.Top || r.Right > client.Right || r.Bottom > client.Bottom)
      problems.push_back("past the edge: " + Describe(boxes[i]));
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      if (Overlap(r, boxes[j].rect)) problems.push_back(Describe(boxes[i]) + " over " + Describe(boxes[j]));
    }
  }
  return problems;
}

class ChartTextsNeverOverlap : public ProgramRig {};

TEST_F(ChartTextsNeverOverlap, AtEverySizeLayoutAndFormat) {
  int charts = 0;
  std::vector<std::string> problems;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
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
      while (view->GetTraces()->GetCount() < 4) view->GetTraces()->AddMeasurement(0, fmtLogMag);
      // Two markers on the active trace: their table on the plot.
      TMarkerList* markers = view->GetTraces()->GetActive()->Markers;
      if (markers != nullptr && markers->AddMarker() && markers->AddMarker()) {
        const TRange& range = *view->Range;
        markers->FindMarker(1)->SetArgument(range.MinFrequency + 0.8 * (range.MaxFrequency - range.MinFrequency));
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
            for (const std::string& p : TextProblems(*view->DrawingPlane, *view->GetTraces())) {
              std::ostringstream where;
              where << size.width() << 'x' << size.height() << " layout " << layout << " format " << format
                    << " channel " << v + 1 << " (" << view->DrawingPlane->width() << 'x'
                    << view->DrawingPlane->height() << "): " << p;
              problems.push_back(where.str());
            }
          }
        }
      }
    }
  }));
  EXPECT_GE(charts, 2 * 20 * (1 + 2 + 2 + 3 + 3 + 4));
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first ones:\n"
                                << [&] {
                                     std::string s;
                                     for (size_t i = 0; i < problems.size() && i < 40; ++i) s += problems[i] + "\n";
                                     return s;
                                   }();
}

}  // namespace
