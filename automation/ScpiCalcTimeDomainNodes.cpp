// The time domain of a channel: the transform (span, window, response type, resolution and the
// distance forms) and the time gate. Both are settings of the channel window, shared by its
// traces; only TIME:STATe looks at the active trace.
#include "automation/ScpiCalcNodes.h"
#include "display/RangeView.h"
#include "traces/Measurement.h"
#include "traces/TimeDomainSettings.h"

namespace automation {

namespace {

using namespace calc;

using namespace letters;
// The family name that every node this file adds is filed under.
constexpr const char* kTimeDomainFamily = "CalculateTimeDomain";

// Each call looks up the channel window again, so a channel that is no longer shown raises 201
// before any field is read. The reference is const, so getters only read through it; every put
// goes through View(c) instead.
const TTimeDomainSettings& Settings(const TCall& c) { return View(c).TimeDomain; }
// The first argument as a double, shared by every numeric put in this file.
double Arg(const TCall& c) { return c.Args[0].asDouble(); }

}  // namespace

// ---- ISCPI_CALCulate_SELected_TRANsform -----------------------------------------------------------------
struct TSCPI_CALCulate_SELected_TRANsformImpl {
  static Variant GetKWINdow(const TCall& c) { return Settings(c).GetWindowText(); }
  // The view is fetched once, so the settings and the owner handed to the setter belong to the
  // same window. The row's OneOf limits the text to MIN, NORM or MAX before it arrives here.
  static Variant PutKWINdow(const TCall& c) {
    TRangeView& v = View(c);
    v.TimeDomain.SetWindowText(v.GetTimeDomainOwner(), c.Args[0].asText());
    return Variant();
  }
};

// Getters read the shared settings, and puts call the view's own setters rather than writing the
// settings fields directly.
struct TSCPI_CALCulate_SELected_TRANsform_TIMEImpl {
  static Variant GetCENTer(const TCall& c) { return Settings(c).GetTransformCenter(); }
  static Variant PutCENTer(const TCall& c) {
    View(c).SetTransformCenter(Arg(c));
    return Variant();
  }
  // Beta is read straight from its field, but a put goes through SetTransformBeta on the view.
  static Variant GetKBESsel(const TCall& c) { return Settings(c).Beta; }
  static Variant PutKBESsel(const TCall& c) {
    View(c).SetTransformBeta(Arg(c));
    return Variant();
  }
  // Kept for the clients that call it: the low-pass frequencies follow the sweep.
  static Variant LPFRequency(const TCall&) { return Variant(); }
  // Span and center come from settings methods, while start and stop are read from plain fields.
  static Variant GetSPAN(const TCall& c) { return Settings(c).GetTransformSpan(); }
  static Variant PutSPAN(const TCall& c) {
    View(c).SetTransformSpan(Arg(c));
    return Variant();
  }
  static Variant GetSTARt(const TCall& c) { return Settings(c).TransformStart; }
  static Variant PutSTARt(const TCall& c) {
    View(c).SetTransformStart(Arg(c));
    return Variant();
  }
  // The transform runs by the trace's format and the sweep; a switch of its own would have
  // nothing to decide.
  static Variant GetSTATe(const TCall& c) { return Active(c).IsTransformActive(); }
  // The put raises no error and changes nothing. A later query therefore still gives
  // IsTransformActive of the active trace, whatever value was written.
  static Variant PutSTATe(const TCall&) { return Variant(); }
  // The row limits the keyword to STEP or IMP; the view's owner is passed to the setter just as
  // for KWINdow and TYPE.
  static Variant GetSTIMulus(const TCall& c) { return Settings(c).GetResponseTypeText(); }
  static Variant PutSTIMulus(const TCall& c) {
    TRangeView& v = View(c);
    v.TimeDomain.SetResponseTypeText(v.GetTimeDomainOwner(), c.Args[0].asText());
    return Variant();
  }
  static Variant GetSTOP(const TCall& c) { return Settings(c).TransformStop; }
  static Variant PutSTOP(const TCall& c) {
    View(c).SetTransformStop(Arg(c));
    return Variant();
  }
  static Variant GetTYPE(const TCall& c) { return Settings(c).GetTransformTypeText(); }
  static Variant PutTYPE(const TCall& c) {
    TRangeView& v = View(c);
    v.TimeDomain.SetTransformTypeText(v.GetTimeDomainOwner(), c.Args[0].asText());
    return Variant();
  }
};

// IMPulse:WIDTh and STEP:RTIMe: one value, the resolution of the response type in force; a put
// changes only beta.
struct TSCPI_CALCulate_SELected_TRANsform_TIME_ResolutionImpl {
  // The width is worked out from the view's present Range, so the same settings can answer
  // differently after the sweep range changes.
  static Variant Get(const TCall& c) {
    TRangeView& v = View(c);
    return v.TimeDomain.GetImpulseWidth(v.Range);
  }
  // Both IMPulse:WIDTh and STEP:RTIMe rows point here, so a value written through one is what the
  // other reads back.
  static Variant Put(const TCall& c) {
    TRangeView& v = View(c);
    v.TimeDomain.SetImpulseWidth(v.GetTimeDomainOwner(), Arg(c));
    return Variant();
  }
};

// In the scanner module's distance unit: ns, metres or feet.
struct TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl {
  // Every member here is wrapped in DispStyle in the rows below, so a failure reaches the client
  // as DISP_E_EXCEPTION rather than a numbered error.
  static Variant GetMINimum(const TCall& c) { return View(c).GetTransformStartInUnit(); }
  static Variant PutMINimum(const TCall& c) {
    View(c).SetTransformStartInUnit(Arg(c));
    return Variant();
  }
  static Variant GetMAXimum(const TCall& c) { return View(c).GetTransformStopInUnit(); }
  static Variant PutMAXimum(const TCall& c) {
    View(c).SetTransformStopInUnit(Arg(c));
    return Variant();
  }
  static Variant GetCENTer(const TCall& c) { return View(c).GetTransformCenterInUnit(); }
  static Variant PutCENTer(const TCall& c) {
    View(c).SetTransformCenterInUnit(Arg(c));
    return Variant();
  }
  static Variant GetSPAN(const TCall& c) { return View(c).GetTransformSpanInUnit(); }
  static Variant PutSPAN(const TCall& c) {
    View(c).SetTransformSpanInUnit(Arg(c));
    return Variant();
  }
};

// ---- ISCPI_CALCulate_SELected_FILTer_GATE_TIME ------------------------------------------------------------
struct TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl {
  // The gate follows the transform's pattern: getters read the settings, and puts go through the
  // view.
  static Variant GetCENTer(const TCall& c) { return Settings(c).GetGatingCenter(); }
  static Variant PutCENTer(const TCall& c) {
    View(c).SetGatingCenter(Arg(c));
    return Variant();
  }
  static Variant GetSHAPe(const TCall& c) { return Settings(c).GetGatingShapeText(); }
  static Variant PutSHAPe(const TCall& c) {
    TRangeView& v = View(c);
    v.TimeDomain.SetGatingShapeText(v.GetTimeDomainOwner(), c.Args[0].asText());
    return Variant();
  }
  static Variant GetSPAN(const TCall& c) { return Settings(c).GetGatingSpan(); }
  static Variant PutSPAN(const TCall& c) {
    View(c).SetGatingSpan(Arg(c));
    return Variant();
  }
  static Variant GetSTARt(const TCall& c) { return Settings(c).GatingStart; }
  static Variant PutSTARt(const TCall& c) {
    View(c).SetGatingStart(Arg(c));
    return Variant();
  }
  // The state is the EnableGating field; a put converts the argument with asBool and calls
  // SetGatingEnabled.
  static Variant GetSTATe(const TCall& c) { return Settings(c).EnableGating; }
  static Variant PutSTATe(const TCall& c) {
    View(c).SetGatingEnabled(c.Args[0].asBool());
    return Variant();
  }
  static Variant GetSTOP(const TCall& c) { return Settings(c).GatingStop; }
  static Variant PutSTOP(const TCall& c) {
    View(c).SetGatingStop(Arg(c));
    return Variant();
  }
  static Variant GetTYPE(const TCall& c) { return Settings(c).GetGatingTypeText(); }
  static Variant PutTYPE(const TCall& c) {
    TRangeView& v = View(c);
    v.TimeDomain.SetGatingTypeText(v.GetTimeDomainOwner(), c.Args[0].asText());
    return Variant();
  }
};

// The lambda fixes the family and IndexKind::None for every node added here. Each node names its
// parent interface and the keyword under which that parent's Getter row reaches it. For example,
// TRANsform and FILTer hang off ISCPI_CALCulate_SELected, whose Getter rows for them are added
// with the trace rows.
void AddCalcTimeDomainRows(std::vector<NodeRow>& rows) {
  auto add = [&](const char* interface, const char* parent, const char* getter, std::vector<MemberRow> members) {
    rows::AddNode(rows, kTimeDomainFamily, interface, parent, getter, IndexKind::None, std::move(members));
  };
  using TR = TSCPI_CALCulate_SELected_TRANsformImpl;
  // Only KWINdow is restricted by OneOf in this node; TIME and DISTance are Getter rows leading to
  // the nodes added below.
  add("ISCPI_CALCulate_SELected_TRANsform", "ISCPI_CALCulate_SELected", "TRANsform",
      {Getter("TIME", "ISCPI_CALCulate_SELected_TRANsform_TIME"),
       Getter("DISTance", "ISCPI_CALCulate_SELected_TRANsform_DISTance"),
       OneOf(Property("KWINdow", K, TR::GetKWINdow, TR::PutKWINdow), {"MIN", "NORM", "MAX"})});
  using TI = TSCPI_CALCulate_SELected_TRANsform_TIMEImpl;
  // The IMPulse and STEP getters here resolve to the two one-member nodes added next. STIMulus and
  // TYPE take only the listed keywords.
  add("ISCPI_CALCulate_SELected_TRANsform_TIME", "ISCPI_CALCulate_SELected_TRANsform", "TIME",
      {Property("CENTer", D, TI::GetCENTer, TI::PutCENTer),
       Getter("IMPulse", "ISCPI_CALCulate_SELected_TRANsform_TIME_IMPulse"),
       Property("KBESsel", D, TI::GetKBESsel, TI::PutKBESsel), Method("LPFRequency", TI::LPFRequency),
       Property("SPAN", D, TI::GetSPAN, TI::PutSPAN), Property("STARt", D, TI::GetSTARt, TI::PutSTARt),
       Property("STATe", B, TI::GetSTATe, TI::PutSTATe), Getter("STEP", "ISCPI_CALCulate_SELected_TRANsform_TIME_STEP"),
       OneOf(Property("STIMulus", K, TI::GetSTIMulus, TI::PutSTIMulus), {"STEP", "IMP"}), Property("STOP", D, TI::GetSTOP, TI::PutSTOP),
       OneOf(Property("TYPE", K, TI::GetTYPE, TI::PutTYPE), {"BPAS", "LPAS"})});
  using RS = TSCPI_CALCulate_SELected_TRANsform_TIME_ResolutionImpl;
  // IMPulse and STEP share RS::Get and RS::Put, so they are two names for one resolution value.
  add("ISCPI_CALCulate_SELected_TRANsform_TIME_IMPulse", "ISCPI_CALCulate_SELected_TRANsform_TIME", "IMPulse",
      {Property("WIDTh", D, RS::Get, RS::Put)});
  add("ISCPI_CALCulate_SELected_TRANsform_TIME_STEP", "ISCPI_CALCulate_SELected_TRANsform_TIME", "STEP",
      {Property("RTIMe", D, RS::Get, RS::Put)});
  using DI = TSCPI_CALCulate_SELected_TRANsform_DISTanceImpl;
  // Each member is wrapped in DispStyle, which sets both its get and put error style to
  // DispException.
  add("ISCPI_CALCulate_SELected_TRANsform_DISTance", "ISCPI_CALCulate_SELected_TRANsform", "DISTance",
      {DispStyle(Property("MINimum", D, DI::GetMINimum, DI::PutMINimum)),
       DispStyle(Property("MAXimum", D, DI::GetMAXimum, DI::PutMAXimum)),
       DispStyle(Property("CENTer", D, DI::GetCENTer, DI::PutCENTer)),
       DispStyle(Property("SPAN", D, DI::GetSPAN, DI::PutSPAN))});
  // The FILTer node added here holds only GATE, which in turn leads to the gate's TIME node.
  add("ISCPI_CALCulate_SELected_FILTer", "ISCPI_CALCulate_SELected", "FILTer",
      {Getter("GATE", "ISCPI_CALCulate_SELected_FILTer_GATE")});
  add("ISCPI_CALCulate_SELected_FILTer_GATE", "ISCPI_CALCulate_SELected_FILTer", "GATE",
      {Getter("TIME", "ISCPI_CALCulate_SELected_FILTer_GATE_TIME")});
  using GT = TSCPI_CALCulate_SELected_FILTer_GATE_TIMEImpl;
  // SHAPe and TYPE carry no OneOf list, so their text reaches the settings' setters without a
  // keyword check in the row.
  add("ISCPI_CALCulate_SELected_FILTer_GATE_TIME", "ISCPI_CALCulate_SELected_FILTer_GATE", "TIME",
      {Property("CENTer", D, GT::GetCENTer, GT::PutCENTer), Property("SHAPe", K, GT::GetSHAPe, GT::PutSHAPe),
       Property("SPAN", D, GT::GetSPAN, GT::PutSPAN), Property("STARt", D, GT::GetSTARt, GT::PutSTARt),
       Property("STATe", B, GT::GetSTATe, GT::PutSTATe), Property("STOP", D, GT::GetSTOP, GT::PutSTOP),
       Property("TYPE", K, GT::GetTYPE, GT::PutTYPE)});
}

}  // namespace automation
