/*
 * Saves and loads a trace's limit or ripple line as a file, together with the three switches that
 * belong to that line. Each call throws EAbort when the trace has no line of that kind. A load
 * writes the switches that the file brought back into the trace, then redraws and notifies.
 */
#include "traces/LineFiles.h"

#include "base/EAbort.h"
#include "traces/LimitLine.h"
#include "traces/Measurement.h"
#include "traces/RippleLine.h"

namespace {

// Takes the switches a line's file brought in, then shows the loaded line.
void TakeSwitches(TMeasurement& trace, const TLineFileFlags& flags, bool& test, bool& show, bool& showFailSign) {
  test = flags.Test;
  show = flags.Show;
  showFailSign = flags.ShowFailSign;
  trace.Redraw();
  trace.Notify();
}

}  // namespace

void SaveLimitFile(const TMeasurement& trace, const std::string& path) {
  if (trace.LimitLine == nullptr) throw EAbort("The trace has no limit line");
  trace.LimitLine->SaveFile(path, {trace.LimitTest, trace.ShowLimit, trace.ShowFailSign});
}

void LoadLimitFile(TMeasurement& trace, const std::string& path) {
  if (trace.LimitLine == nullptr) throw EAbort("The trace has no limit line");
  // The three switch arguments are the trace's own fields, so TakeSwitches writes the loaded
  // values straight into the trace before the redraw.
  TakeSwitches(trace, trace.LimitLine->LoadFile(path), trace.LimitTest, trace.ShowLimit, trace.ShowFailSign);
}

void SaveRippleFile(const TMeasurement& trace, const std::string& path) {
  if (trace.RippleLine == nullptr) throw EAbort("The trace has no ripple line");
  trace.RippleLine->SaveFile(path, {trace.RippleTest, trace.ShowRippleLimit, trace.ShowRippleFailSign});
}

void LoadRippleFile(TMeasurement& trace, const std::string& path) {
  if (trace.RippleLine == nullptr) throw EAbort("The trace has no ripple line");
  TakeSwitches(trace, trace.RippleLine->LoadFile(path), trace.RippleTest, trace.ShowRippleLimit,
               trace.ShowRippleFailSign);
}
