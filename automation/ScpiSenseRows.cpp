#include "automation/ScpiSenseRows.h"

#include <string>
#include <vector>

#include "automation/NodeRowHelpers.h"
#include "automation/ScpiCalibrationRun.h"
#include "automation/ScpiCorrectionNodes.h"
#include "automation/ScpiErrorTermNodes.h"
#include "automation/ScpiKitNodes.h"
#include "automation/ScpiStimulusNodes.h"

#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "display/RangeView.h"
#include "model/Range.h"
#include "shell/MainFrm.h"

namespace automation {

void AddSenseRows(std::vector<NodeRow>& rows) {
  AddSenseStimulusRows(rows);
  AddSenseCorrectionRows(rows);
  AddSenseCalibrationRunRows(rows);
  AddSenseKitRows(rows);
  AddSenseErrorTermRows(rows);
}

}  // namespace automation

namespace automation::sense {

MemberRow PropertyWithArgs(const char* name, ValueType type, Handler get, Handler put, std::vector<ValueType> args) {
  MemberRow m = rows::Property(name, type, get, put);
  m.Args = std::move(args);
  return m;
}

TRange& Channel(const TCall& c) {
  TRangeView* view = c.T().Main.GetView(c.Channel());
  if (view == nullptr || view->GetRange() == nullptr) RaiseGone("the channel");
  return *view->GetRange();
}

TRange& ActiveChannel(const TCall& c) {
  TRangeView* view = c.T().Main.GetActiveView();
  if (view == nullptr || view->GetRange() == nullptr) RaiseGone("the active channel");
  return *view->GetRange();
}

TCalibr& ActiveCalibration(const TCall& c) {
  (void)c.T();
  TCalibr* cal = CalibratorModule != nullptr ? CalibratorModule->GetUserCalibr() : nullptr;
  if (cal == nullptr) RaiseGone("the user calibration");
  return *cal;
}

const char* MethodText(int code) {
  switch (code) {
    case cmRT: return "RESPT";
    case cmRO: return "RESPO";
    case cmRS: return "RESPS";
    case cmF1: return "SOLT1";
    case cmOP: return "1PATH";
    default: return "NONE";
  }
}

void RequirePortOne(const Variant& port) {
  if (port.asInt() != 1) Raise(222);
}

std::array<int, 2> PortPair(const Variant& value) {
  if (value.kind() != Variant::Kind::Array && value.kind() != Variant::Kind::Doubles) Raise(220);
  const std::vector<double> v = DoubleVectorFromVariant(value);
  if (v.size() != 2) Raise(220);
  return {RoundedInt32(v[0]), RoundedInt32(v[1])};
}

void RecordMethod(const TCall& c, int code, int slot) { ActiveCalibration(c).SetPortMethod(code, slot); }

Variant RecordEnhancedResponse(const TCall& c) {
  const std::array<int, 2> pair = PortPair(c.Args.back());
  if (pair[0] != 2) Raise(222);
  if (pair[1] == 2) Raise(220);
  // Only the reflection port can take the one-path method's first half.
  if (pair[1] != 1) Raise(222);
  TCalibr& cal = ActiveCalibration(c);
  cal.SetPortMethod(cmOP, pair[1] - 1);
  cal.SetPortMethod(cmOP, 1);
  return Variant();
}

Variant RecordReflectionMethod(const TCall& c, int code) {
  RequirePortOne(c.Args.back());
  RecordMethod(c, code, 0);
  return Variant();
}

namespace {

// What the method needs and the calibration does not hold, in words; empty when nothing.
std::string MissingStandards(const TCalibr& cal, int method) {
  struct TNeed {
    int Kind;
    int Slot;
    const char* Name;
  };
  std::vector<TNeed> needs;
  switch (method) {
    case cmNone: return "no calibration method was chosen (COLL:METH)";
    case cmRO: needs = {{ckOpen, 0, "open"}}; break;
    case cmRS: needs = {{ckShort, 0, "short"}}; break;
    case cmROS: needs = {{ckShort, 0, "short"}, {ckOpen, 0, "open"}}; break;
    case cmF1: needs = {{ckShort, 0, "short"}, {ckOpen, 0, "open"}, {ckLoad, 0, "load"}}; break;
    case cmOP: needs = {{ckShort, 0, "short"}, {ckOpen, 0, "open"}, {ckLoad, 0, "load"}, {ckThru, 1, "thru"}}; break;
    // The automatic choice takes what was measured; it needs one standard of port 1 at least.
    default:
      if (cal.HasStandard(ckOpen, 0) || cal.HasStandard(ckShort, 0)) return {};
      return "no open or short of port 1 was measured (COLL:ACQ)";
  }
  std::string missing;
  for (const TNeed& n : needs) {
    if (cal.HasStandard(n.Kind, n.Slot)) continue;
    missing += missing.empty() ? "" : ", ";
    missing += n.Name;
  }
  if (missing.empty()) return {};
  return std::string(MethodText(method)) + " needs the " + missing + " standard" +
         (missing.find(',') == std::string::npos ? "" : "s") + ", not measured (COLL:ACQ)";
}

}  // namespace

Variant SaveCalibration(const TCall& c) {
  TCalibr& cal = ActiveCalibration(c);
  const int method = cal.GetSelectedMethod(cal.RequestedSlot);
  // Over SCPI a method whose standards are not all measured is refused, naming those missing,
  // and the calibration stays as it was: the solve would leave the port without a method, and
  // a script that forgot a standard would measure uncorrected data believing it calibrated.
  if (OverScpi()) {
    if (const std::string missing = MissingStandards(cal, method); !missing.empty()) {
      RefuseOverScpi(missing + ": nothing was saved");
    }
  }
  cal.Calculate(0, 1, method);
  // The main window shows the new state through the module's closure; it ignores the sender.
  if (CalibratorModule != nullptr && CalibratorModule->OnChange) CalibratorModule->OnChange(CalibratorModule);
  return Variant();
}

}  // namespace automation::sense
