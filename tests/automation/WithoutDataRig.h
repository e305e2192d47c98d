#pragma once
// Shared by the tests of readouts over points without data: the program in demonstration mode,
// a pass stopped part way as a user stops it, the chart painted to read its signs and texts,
// and points named as a client names them.
#include <algorithm>
#include <string>
#include <vector>

#include "ScpiSenseRig.h"
#include "display/DrawingPlane.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/RecordingCanvas.h"

namespace withoutdata {

using namespace sensetest;

inline const std::string kStale = "-230,\"Data corrupt or stale\"";
inline const std::vector<std::string> kNoErrors;
inline const std::vector<std::string> kStaleOnly{kStale};

inline TRangeView& View() { return *MainFrm->GetView(0); }
inline TMeasurement& Trace() { return *View().GetTraces()->GetActive(); }
inline TDrawingPlane& Chart() { return *View().DrawingPlane; }

inline std::string Hz(double hz) { return FloatToText(hz); }
inline std::string PointHz(int i) { return Hz(Ch(0).GetPointFrequency(i) * 1e6); }
// Point i of the trace's axis as a client gives it: hertz, or seconds or metres on a transform's.
inline std::string At(const TMeasurement& t, int i) { return Hz(t.StimulusToHz(t.GetPointStimulus(i))); }

// The texts the chart paints, the marker table's among them.
inline std::vector<std::string> PaintedTexts() {
  ui::RecordingCanvas canvas(900, 600);
  Chart().Paint(canvas);
  std::vector<std::string> texts;
  for (const ui::RecordingCanvas::Call& call : canvas.CallsOf(ui::RecordingCanvas::Op::Text)) texts.push_back(call.text);
  return texts;
}

// How often the chart paints the Pass (Fail) sign.
inline int Signs(const std::vector<std::string>& texts, bool pass) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), ChartLabelWords[pass ? cwPass : cwFail]));
}

// A pass of 1601 points in Return Loss stopped part way after a change of range, as a user
// stops it: the points it did not reach keep their placeholders. The first of those, or -1.
// With extra, the line ends with those commands (a gate switched on, say).
inline int StoppedPass(automation::ScpiTestClient& c, const std::string& extra = "") {
  auto& engine = ScannerModule->GetScanner();
  const auto stopped = [&engine] {
    return ui::EventLoop::WaitUntil([&engine] { return engine.GetState() == TScanner::STOP; }, 20000);
  };
  if (!c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 1000;:CALC1:SEL:FORM RLOS;*CLS" + extra) ||
      !stopped() || !c.Command(":SENS1:FREQ:STAR 1.3e8") ||
      !ui::EventLoop::WaitUntil([&engine] { return engine.GetState() == TScanner::MEAS && Ch(0).LastPointIndex >= 200; },
                                20000) ||
      !c.Command("ABOR") || !stopped()) {
    return -1;
  }
  c.QueuedErrors();
  int u = 0;
  while (u < Ch(0).GetCount() && Ch(0).GetPoint(u)->Measured) ++u;
  return u;
}

}  // namespace withoutdata
