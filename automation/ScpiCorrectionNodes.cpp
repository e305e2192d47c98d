// The user-correction switch, the calibration type of a trace, the kits' reference impedance
// and the port extension. The switch and the impedance are instrument-wide, and the port
// extension and the calibration methods belong to the active channel, whatever channel the
// node was made for.
#include <cmath>
#include <climits>
#include <cstdint>
#include <string>

#include "automation/ScpiCorrectionNodes.h"
#include "base/EAbort.h"
#include "automation/ScpiSenseRows.h"
#include "calibration/CalKitsModule.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "display/RangeView.h"
#include "model/Range.h"
#include "shell/MainFrm.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

namespace automation {

using namespace sense;

namespace {

using namespace letters;


TCalibratorModule& Calibrator(const TCall& c) {
  (void)c.T();
  if (CalibratorModule == nullptr) RaiseGone("the calibration module");
  return *CalibratorModule;
}

TCalKitsModule& Kits(const TCall& c) {
  (void)c.T();
  if (CalKitsModule == nullptr) RaiseGone("the calibration kit list");
  return *CalKitsModule;
}

// The node's port (Index[1]) and loss term (Index[2]), stored 0-based without a check.
int NodePort(const TCall& c) { return c.Self.Index[1]; }
int NodeTerm(const TCall& c) { return c.Self.Index[2]; }

// A loss term selector: 0 the first, 1 the second, else 222.
int Selector(const TCall& c) {
  const int32_t s = c.Args[0].asInt();
  if (s != 0 && s != 1) Raise(222);
  return s;
}

}  // namespace

// ---- ISCPI_SENSe_CORRection ----------------------------------------------------------------------
struct TSCPI_SENSe_CORRectionImpl {
  // On only with a calibration in force on the active channel: a switch that corrects nothing
  // is not "corrected" to a script.
  static Variant GetSTATe(const TCall& c) {
    if (Calibrator(c).UserCorrectionOff) return false;
    const TCalibr& cal = ActiveCalibration(c);
    return cal.GetPortMethod(0) != cmNone || cal.GetPortMethod(1) != cmNone;
  }
  static Variant PutSTATe(const TCall& c) {
    Calibrator(c).SetCorrection(!c.Args.back().asBool());
    return Variant();
  }
  static Variant CLEar(const TCall& c) {
    c.T().Main.ClearAllCalibrations();
    return Variant();
  }
  // The trace is one of the node's channel; the method is that of the active channel's
  // calibration for the trace's port. A trace of the reference receiver has no calibration
  // slot: "NONE", element 1 then 2.
  static Variant TYPE(const TCall& c) {
    TRangeView* view = c.T().Main.GetView(c.Channel());
    TMeasureList* traces = view != nullptr ? view->GetTraces() : nullptr;
    const int32_t tr = c.Args[0].asInt();
    if (traces == nullptr || tr < 1 || tr > traces->GetCount()) Raise(202);
    TMeasurement* trace = traces->GetMeasurement(tr - 1);
    if (trace == nullptr) Raise(202);
    const int port = trace->Port;
    const TCalibr* cal = CalibratorModule != nullptr ? CalibratorModule->GetUserCalibr() : nullptr;
    const bool off = CalibratorModule == nullptr || CalibratorModule->UserCorrectionOff;
    const char* method = off || cal == nullptr ? MethodText(cmNone) : MethodText(cal->GetPortMethod(port));
    return std::vector<Variant>{Variant(method), Variant(int32_t{port == 0 ? 1 : 2}), Variant(int32_t{1})};
  }
};

// ---- ISCPI_SENSe_CORRection_IMPedance_INPut --------------------------------------------------------
struct TSCPI_SENSe_CORRection_IMPedance_INPutImpl {
  static Variant GetMAGNitude(const TCall& c) { return Kits(c).GetReferenceImpedance(); }
  static Variant PutMAGNitude(const TCall& c) {
    Kits(c).SetReferenceImpedance(PutNumber(c));
    return Variant();
  }
};

// ---- ISCPI_SENSe_CORRection_RECeiver ---------------------------------------------------------------
struct TSCPI_SENSe_CORRection_RECeiverImpl {
  static Variant GetSTATe(const TCall&) { return false; }
};

// ---- ISCPI_SENSe_CORRection_EXTension --------------------------------------------------------------
struct TSCPI_SENSe_CORRection_EXTensionImpl {
  static Variant GetSTATe(const TCall& c) { return ActiveChannel(c).PortExtensionsEnabled; }
  static Variant PutSTATe(const TCall& c) {
    ActiveChannel(c).SetPortExtensionsEnabled(c.Args.back().asBool());
    return Variant();
  }
};

// ---- ISCPI_SENSe_CORRection_EXTension_PORT ---------------------------------------------------------
// A delay or loss beyond the channel's bounds is refused with 222, nothing changes.
constexpr double kMaxExtensionDelay = TRange::MaxExtensionDelay;
constexpr double kMaxExtensionLoss = TRange::MaxExtensionLoss;

double Bounded(double value, double limit) {
  if (!std::isnan(value) && !(std::fabs(value) <= limit)) Raise(222);  // a NaN the setter ignores
  return value;
}

// The port the node extends: the channel has two; another is refused with 200, named.
int ExtendedPort(const TCall& c) {
  const int port = NodePort(c);
  if (port != 0 && port != 1) {
    const std::string named = port == INT32_MIN ? std::string("below 1") : std::to_string(int64_t{port} + 1);
    throw EAbort("there is no port " + named + " to extend: the ports are 1 and 2", 200);
  }
  return port;
}

// Every member of the PORT node and of its INCLude child is registered through this, so none
// takes a port the channel does not have: the loss members would otherwise set the loss the
// existing ports share.
template <Handler member>
Variant OnExtendedPort(const TCall& c) {
  ExtendedPort(c);
  return member(c);
}

struct TSCPI_SENSe_CORRection_EXTension_PORTImpl {
  static Variant GetTIME(const TCall& c) { return ActiveChannel(c).GetPortExtension(ExtendedPort(c)); }
  static Variant PutTIME(const TCall& c) {
    ActiveChannel(c).SetPortExtension(ExtendedPort(c), Bounded(PutNumber(c), kMaxExtensionDelay));
    return Variant();
  }
  static Variant GetLDC(const TCall& c) { return ActiveChannel(c).GetExtLossAtDC(); }
  static Variant PutLDC(const TCall& c) {
    ActiveChannel(c).SetExtLossAtDC(Bounded(PutNumber(c), kMaxExtensionLoss));
    return Variant();
  }
  static Variant GetLOSS(const TCall& c) {
    const int s = Selector(c);
    const TRange& r = ActiveChannel(c);
    return s == 0 ? r.GetExtLoss1() : r.GetExtLoss2();
  }
  static Variant PutLOSS(const TCall& c) {
    const int s = Selector(c);
    TRange& r = ActiveChannel(c);
    const double loss = Bounded(PutNumber(c), kMaxExtensionLoss);
    if (s == 0) {
      r.SetExtLoss1(loss);
    } else {
      r.SetExtLoss2(loss);
    }
    return Variant();
  }
  // MHz, as the channel keeps the loss frequencies.
  static Variant GetFREQuency(const TCall& c) {
    const int s = Selector(c);
    const TRange& r = ActiveChannel(c);
    return s == 0 ? r.GetExtFreq1() : r.GetExtFreq2();
  }
  static Variant PutFREQuency(const TCall& c) {
    const int s = Selector(c);
    TRange& r = ActiveChannel(c);
    if (s == 0) {
      r.SetExtFreq1(PutNumber(c));
    } else {
      r.SetExtFreq2(PutNumber(c));
    }
    return Variant();
  }
};

// ---- ISCPI_SENSe_CORRection_EXTension_PORT_INCLude -------------------------------------------------
struct TSCPI_SENSe_CORRection_EXTension_PORT_INCLudeImpl {
  static Variant GetSTATe(const TCall& c) {
    const int term = NodeTerm(c);
    if (term != 0 && term != 1) Raise(222);
    const TRange& r = ActiveChannel(c);
    return term == 0 ? r.GetExtLoss1Enabled() : r.GetExtLoss2Enabled();
  }
  static Variant PutSTATe(const TCall& c) {
    const int term = NodeTerm(c);
    if (term != 0 && term != 1) Raise(222);
    TRange& r = ActiveChannel(c);
    if (term == 0) {
      r.SetExtLoss1Enabled(c.Args.back().asBool());
    } else {
      r.SetExtLoss2Enabled(c.Args.back().asBool());
    }
    return Variant();
  }
};

void AddSenseCorrectionRows(std::vector<NodeRow>& rows) {
  const char* f = kCorrectionFamily;
  using C = TSCPI_SENSe_CORRectionImpl;
  AddNode(rows, f, "ISCPI_SENSe_CORRection", "ISCPI_SENSe", "CORRection", IndexKind::None,
          {PropertyWithArgs("STATe", B, C::GetSTATe, C::PutSTATe), Getter("COLLect", "ISCPI_SENSe_CORRection_COLLect"),
           Method("CLEar", C::CLEar), Getter("COEFficient", "ISCPI_SENSe_CORRection_COEFficient"),
           Getter("EXTension", "ISCPI_SENSe_CORRection_EXTension"),
           Getter("IMPedance", "ISCPI_SENSe_CORRection_IMPedance"), PropertyWithArgs("TYPE", A, C::TYPE, nullptr, {L}),
           Getter("RECeiver", "ISCPI_SENSe_CORRection_RECeiver")});
  AddNode(rows, f, "ISCPI_SENSe_CORRection_IMPedance", "ISCPI_SENSe_CORRection", "IMPedance", IndexKind::None,
          {Getter("INPut", "ISCPI_SENSe_CORRection_IMPedance_INPut")});
  AddNode(rows, f, "ISCPI_SENSe_CORRection_IMPedance_INPut", "ISCPI_SENSe_CORRection_IMPedance", "INPut",
          IndexKind::None,
          {PropertyWithArgs("MAGNitude", D, TSCPI_SENSe_CORRection_IMPedance_INPutImpl::GetMAGNitude,
                    TSCPI_SENSe_CORRection_IMPedance_INPutImpl::PutMAGNitude)});
  AddNode(rows, f, "ISCPI_SENSe_CORRection_RECeiver", "ISCPI_SENSe_CORRection", "RECeiver", IndexKind::Unchecked,
          {Getter("COLLect", "ISCPI_SENSe_CORRection_RECeiver_COLLect"),
           PropertyWithArgs("STATe", B, TSCPI_SENSe_CORRection_RECeiverImpl::GetSTATe, Nothing)});
  AddNode(rows, f, "ISCPI_SENSe_CORRection_RECeiver_COLLect", "ISCPI_SENSe_CORRection_RECeiver", "COLLect",
          IndexKind::None, {PropertyWithArgs("ACQuire", L, nullptr, Nothing)});
  using E = TSCPI_SENSe_CORRection_EXTensionImpl;
  AddNode(rows, f, "ISCPI_SENSe_CORRection_EXTension", "ISCPI_SENSe_CORRection", "EXTension", IndexKind::None,
          {Getter("PORT", "ISCPI_SENSe_CORRection_EXTension_PORT"), PropertyWithArgs("STATe", B, E::GetSTATe, E::PutSTATe)});
  using P = TSCPI_SENSe_CORRection_EXTension_PORTImpl;
  AddNode(rows, f, "ISCPI_SENSe_CORRection_EXTension_PORT", "ISCPI_SENSe_CORRection_EXTension", "PORT",
          IndexKind::Unchecked,
          {PropertyWithArgs("TIME", D, P::GetTIME, P::PutTIME), Getter("INCLude", "ISCPI_SENSe_CORRection_EXTension_PORT_INCLude"),
           PropertyWithArgs("LDC", D, OnExtendedPort<P::GetLDC>, OnExtendedPort<P::PutLDC>),
           PropertyWithArgs("LOSS", D, OnExtendedPort<P::GetLOSS>, OnExtendedPort<P::PutLOSS>, {L}),
           PropertyWithArgs("FREQuency", D, OnExtendedPort<P::GetFREQuency>, OnExtendedPort<P::PutFREQuency>, {L})});
  using I = TSCPI_SENSe_CORRection_EXTension_PORT_INCLudeImpl;
  AddNode(rows, f, "ISCPI_SENSe_CORRection_EXTension_PORT_INCLude", "ISCPI_SENSe_CORRection_EXTension_PORT",
          "INCLude", IndexKind::Unchecked, {PropertyWithArgs("STATe", B, OnExtendedPort<I::GetSTATe>, OnExtendedPort<I::PutSTATe>)});
}

}  // namespace automation
