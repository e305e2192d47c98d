// The calibration kits: the selected kit's label, reset and selection, and the models of its
// four standards. A standard node holds only its position and follows the kit selected at each
// call.
#include "automation/ScpiKitNodes.h"

#include <cmath>

#include "automation/ScpiSenseRows.h"
#include "base/NumberText.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalStd.h"

namespace automation {

using namespace sense;

namespace {

using namespace letters;

TCalKitsModule& Module(const TCall& c) {
  (void)c.T();
  if (CalKitsModule == nullptr) RaiseGone("the calibration kit list");
  return *CalKitsModule;
}

TCalKit& SelectedKit(const TCall& c) {
  TCalKit* kit = Module(c).GetKits().GetSelected();
  if (kit == nullptr) RaiseGone("a selected calibration kit");
  return *kit;
}

// The node's position: 0 Short, 1 Open, 2 Load, 3 Thru (checked by the getter).
int Position(const TCall& c) { return c.Self.Index[static_cast<size_t>(c.Self.IndexCount - 1)]; }

TCalStd& Standard(const TCall& c) {
  TCalStd* s = SelectedKit(c).GetStandard(Position(c));
  if (s == nullptr) RaiseGone("the kit's standard");
  return *s;
}


// Automation units of the polynomial coefficients: C0..C3 in 1e-15 F, 1e-27 F/Hz, 1e-36 F/Hz2,
// 1e-45 F/Hz3; L0..L3 in 1e-12 H, 1e-24 H/Hz, 1e-33 H/Hz2, 1e-42 H/Hz3. Gets divide, puts
// multiply.
constexpr double kCUnit[4] = {1e-15, 1e-27, 1e-36, 1e-45};
constexpr double kLUnit[4] = {1e-12, 1e-24, 1e-33, 1e-42};

// Kit values that can only make a standard's model non-finite are refused with 222 and change
// nothing: coefficients beyond 1e9 of their units (1 mF, 1 H and the like), offset delays beyond
// one microsecond, offset impedances outside 1 mOhm .. 1 MOhm, negative offset losses (a line
// that amplifies) or losses beyond 1e15.
constexpr double kMaxCoefficient = 1e9;
constexpr double kMaxOffsetDelay = 1e-6;
constexpr double kMinOffsetZ0 = 1e-3;
constexpr double kMaxOffsetZ0 = 1e6;
constexpr double kMaxOffsetLoss = 1e15;

double Within(double value, double low, double high) {
  // A NaN goes on to the setter, which ignores it.
  if (std::isfinite(value) && !(value >= low && value <= high)) Raise(222);
  if (std::isinf(value)) Raise(222);
  return value;
}

// A stored value in an automation unit: the number, or its text when the quotient lies
// beyond a double (a huge coefficient of a kit file), so that the reply stays a finite number.
Variant InUnit(double stored, double unit) {
  const double shown = stored / unit;
  if (std::isfinite(shown) && (shown != 0.0 || stored == 0.0)) return shown;
  return QuotientToGeneralText(stored, unit);
}

template <int k>
Variant GetC(const TCall& c) {
  return InUnit(Standard(c).GetC(k), kCUnit[k]);
}
template <int k>
Variant PutC(const TCall& c) {
  Standard(c).SetC(k, Within(PutNumber(c), -kMaxCoefficient, kMaxCoefficient) * kCUnit[k]);
  return Variant();
}
template <int k>
Variant GetL(const TCall& c) {
  return InUnit(Standard(c).GetL(k), kLUnit[k]);
}
template <int k>
Variant PutL(const TCall& c) {
  Standard(c).SetL(k, Within(PutNumber(c), -kMaxCoefficient, kMaxCoefficient) * kLUnit[k]);
  return Variant();
}

}  // namespace

// ---- ISCPI_SENSe_CORRection_COLLect_CKIT ---------------------------------------------------------
struct TSCPI_SENSe_CORRection_COLLect_CKITImpl {
  static Variant GetLABel(const TCall& c) { return SelectedKit(c).Name; }
  static Variant PutLABel(const TCall& c) {
    // The kit file's reader takes no longer name: the next start would set the file aside.
    RefuseLineText(c.Args.back().asText(), TCalKit::MaxTextBytes);
    SelectedKit(c).SetName(c.Args.back().asText());
    return Variant();
  }
  static Variant RESet(const TCall& c) {
    Module(c).ResetSelectedKit();
    return Variant();
  }
  static Variant GetSELect(const TCall& c) { return Module(c).GetKits().GetSelectedIndex() + 1; }
  // The list as it stands (with the electronic module's temporary kit when there is one); a
  // number outside it is ignored.
  static Variant PutSELect(const TCall& c) {
    TCalKits& kits = Module(c).GetKits();
    const int32_t n = c.Args.back().asInt();
    if (n >= 1 && n <= kits.GetCount()) kits.SelectKit(n - 1);
    return Variant();
  }
};

// ---- ISCPI_SENSe_CORRection_COLLect_CKIT_STAN ----------------------------------------------------
struct TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl {
  static Variant GetDelay(const TCall& c) { return Standard(c).GetOffsetDelay(); }
  static Variant PutDelay(const TCall& c) {
    Standard(c).SetOffset(0, Within(PutNumber(c), -kMaxOffsetDelay, kMaxOffsetDelay));
    return Variant();
  }
  static Variant GetZ0(const TCall& c) { return Standard(c).GetOffsetZ0(); }
  static Variant PutZ0(const TCall& c) {
    Standard(c).SetOffset(1, Within(PutNumber(c), kMinOffsetZ0, kMaxOffsetZ0));
    return Variant();
  }
  static Variant GetLOSS(const TCall& c) { return Standard(c).GetOffsetLoss(); }
  static Variant PutLOSS(const TCall& c) {
    Standard(c).SetOffset(2, Within(PutNumber(c), 0.0, kMaxOffsetLoss));
    return Variant();
  }
  static Variant GetLABel(const TCall& c) { return Standard(c).Name; }
  // The name alone, without a change report.
  static Variant PutLABel(const TCall& c) {
    RefuseLineText(c.Args.back().asText(), TCalKit::MaxTextBytes);
    Standard(c).Name = c.Args.back().asText();
    return Variant();
  }
  static Variant GetTYPE(const TCall& c) { return TCalKit::GetStandardScpiName(Position(c)); }
  static Variant GetARBitrary(const TCall&) { return 0.0; }
};

void AddSenseKitRows(std::vector<NodeRow>& rows) {
  const char* f = kKitFamily;
  using C = TSCPI_SENSe_CORRection_COLLect_CKITImpl;
  AddNode(rows, f, "ISCPI_SENSe_CORRection_COLLect_CKIT", "ISCPI_SENSe_CORRection_COLLect", "CKIT", IndexKind::None,
          {Getter("ORDer", "ISCPI_SENSe_CORRection_COLLect_CKIT_ORDer"), PropertyWithArgs("LABel", T, C::GetLABel, C::PutLABel),
           Method("RESet", C::RESet), PropertyWithArgs("SELect", L, C::GetSELect, C::PutSELect),
           Getter("STAN", "ISCPI_SENSe_CORRection_COLLect_CKIT_STAN")});
  AddNode(rows, f, "ISCPI_SENSe_CORRection_COLLect_CKIT_ORDer", "ISCPI_SENSe_CORRection_COLLect_CKIT", "ORDer",
          IndexKind::None,
          {PropertyWithArgs("LOAD", L, Nothing, Nothing, {L}), PropertyWithArgs("OPEN", L, Nothing, Nothing, {L}),
           PropertyWithArgs("SHORt", L, Nothing, Nothing, {L}), PropertyWithArgs("THRU", L, Nothing, Nothing, {L, L})});
  using S = TSCPI_SENSe_CORRection_COLLect_CKIT_STANImpl;
  AddNode(rows, f, "ISCPI_SENSe_CORRection_COLLect_CKIT_STAN", "ISCPI_SENSe_CORRection_COLLect_CKIT", "STAN",
          IndexKind::KitStandard,
          {PropertyWithArgs("C0", D, GetC<0>, PutC<0>), PropertyWithArgs("C1", D, GetC<1>, PutC<1>), PropertyWithArgs("C2", D, GetC<2>, PutC<2>),
           PropertyWithArgs("C3", D, GetC<3>, PutC<3>), PropertyWithArgs("L0", D, GetL<0>, PutL<0>), PropertyWithArgs("L1", D, GetL<1>, PutL<1>),
           PropertyWithArgs("L2", D, GetL<2>, PutL<2>), PropertyWithArgs("L3", D, GetL<3>, PutL<3>),
           PropertyWithArgs("Delay", D, S::GetDelay, S::PutDelay), PropertyWithArgs("Z0", D, S::GetZ0, S::PutZ0),
           PropertyWithArgs("LOSS", D, S::GetLOSS, S::PutLOSS), PropertyWithArgs("LABel", T, S::GetLABel, S::PutLABel),
           PropertyWithArgs("TYPE", K, S::GetTYPE, Nothing), PropertyWithArgs("ARBitrary", D, S::GetARBitrary, Nothing)});
}

}  // namespace automation
