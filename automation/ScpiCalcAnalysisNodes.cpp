// The analysis functions of a channel's active trace with their range, and the marker
// statistics readout with the markers that bound it.
#include <cstdint>

#include "automation/ScpiCalcNodes.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

namespace automation {

namespace {

using namespace calc;

using namespace letters;
// This name tags every row AddCalcAnalysisRows adds, so the completeness test counts these rows
// under one family.
constexpr const char* kAnalysisFamily = "CalculateAnalysis";

}  // namespace

// ---- ISCPI_CALCulate_SELected_FUNCtion ----------------------------------------------------------------
struct TSCPI_CALCulate_SELected_FUNCtionImpl {
  // The results are stored in SI units by the run itself.
  static Variant DATA(const TCall& c) {
    const TMeasurement& t = Active(c);
    // SayNoData is called when the last run left no results, rather than returning an empty array.
    if (!t.FunctionHoldsData) SayNoData();
    std::vector<double> out;
    // Each complex result becomes two doubles, real then imaginary, so 3 results give 6 numbers:
    // re0, im0, re1, im1, re2, im2.
    out.reserve(t.FunctionResults.size() * 2);
    for (const TComplex& r : t.FunctionResults) {
      out.push_back(r.Re);
      out.push_back(r.Im);
    }
    return out;
  }
  static Variant EXECute(const TCall& c) {
    Active(c).ExecuteFunction();
    return Variant();
  }
  static Variant GetPEXCursion(const TCall& c) { return Active(c).GetFunctionPeakExcursion(); }
  static Variant PutPEXCursion(const TCall& c) {
    Active(c).SetFunctionPeakExcursion(c.Args[0].asDouble());
    return Variant();
  }
  // The count is narrowed to int32_t to match the row's Long type, which is 32-bit signed.
  static Variant POINts(const TCall& c) { return static_cast<int32_t>(Active(c).GetFunctionPointCount()); }
  static Variant GetPPOLarity(const TCall& c) { return PolarityText(Active(c).FunctionPeakPolarity); }
  static Variant PutPPOLarity(const TCall& c) {
    // A negative code means PolarityFromText did not recognise the text; the put then changes
    // nothing and reports no error, which is why the row lists POS, NEG and BOTH through OneOf.
    const int code = PolarityFromText(c.Args[0].asText());
    if (code >= 0) Active(c).SetFunctionPeakPolarity(code);
    return Variant();
  }
  static Variant GetTARGet(const TCall& c) { return Active(c).GetFunctionTarget(); }
  static Variant PutTARGet(const TCall& c) {
    Active(c).SetFunctionTarget(c.Args[0].asDouble());
    return Variant();
  }
  static Variant GetTTRansition(const TCall& c) { return PolarityText(Active(c).FunctionTargetTransition); }
  // The text is taken as it is: texts are UTF-8 throughout.
  static Variant PutTTRansition(const TCall& c) {
    const int code = PolarityFromText(c.Args[0].asText());
    if (code >= 0) Active(c).SetFunctionTargetTransition(code);
    return Variant();
  }
  // The getter returns the stored FunctionType text directly; the row declares it as Text, so SCPI
  // replies quote it.
  static Variant GetTYPE(const TCall& c) { return Active(c).FunctionType; }
  static Variant PutTYPE(const TCall& c) {
    Active(c).SetFunctionType(c.Args[0].asText());
    return Variant();
  }
};

struct TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl {
  // Coupling is read and written on Traces(c) rather than on Active(c), unlike every other member
  // of this file's FUNCtion nodes.
  static Variant GetCOUPle(const TCall& c) { return Traces(c).FunctionDomainCouple; }
  static Variant PutCOUPle(const TCall& c) {
    Traces(c).SetFunctionDomainCouple(c.Args[0].asBool());
    return Variant();
  }
  static Variant GetSTARt(const TCall& c) { return Active(c).GetFunctionStart(); }
  static Variant PutSTARt(const TCall& c) {
    Active(c).SetFunctionStart(c.Args[0].asDouble());
    return Variant();
  }
  static Variant GetSTATe(const TCall& c) { return Active(c).FunctionDomainOn; }
  static Variant PutSTATe(const TCall& c) {
    Active(c).SetFunctionDomainOn(c.Args[0].asBool());
    return Variant();
  }
  static Variant GetSTOP(const TCall& c) { return Active(c).GetFunctionStop(); }
  static Variant PutSTOP(const TCall& c) {
    Active(c).SetFunctionStop(c.Args[0].asDouble());
    return Variant();
  }
};

// ---- ISCPI_CALCulate_SELected_MSTatistics ------------------------------------------------------------
struct TSCPI_CALCulate_SELected_MSTatisticsImpl {
  // The trace as it stands, computed as the readout would whether the readout is on or off: a
  // script never reads the results of an earlier sweep as current.
  static Variant DATA(const TCall& c) {
    const TMeasurement& t = Active(c);
    TMarkerList& list = Markers(c);
    // The readout, when on, shows what the client reads.
    list.ComputeStatistics();
    TStatisticsResult r;
    if (!list.StatisticsNow(r)) SayNoData();
    // The three values are mean, deviation and peak-to-peak, each converted by ResponseToSI, so
    // the array always holds exactly three numbers.
    return std::vector<double>{t.ResponseToSI(r.Mean), t.ResponseToSI(r.Deviation), t.ResponseToSI(r.PeakToPeak())};
  }
  static Variant GetSTATe(const TCall& c) { return Markers(c).Statistics; }
  static Variant PutSTATe(const TCall& c) {
    Markers(c).SetStatistics(c.Args[0].asBool());
    return Variant();
  }
};

struct TSCPI_CALCulate_SELected_MSTatistics_DOMainImpl {
  static Variant GetSTATe(const TCall& c) { return Markers(c).StatRange; }
  static Variant PutSTATe(const TCall& c) {
    Markers(c).SetStatRange(c.Args[0].asBool());
    return Variant();
  }
};

// Marker tags as doubles, 0-based; a put truncates through the checked conversion.
struct TSCPI_CALCulate_SELected_MSTatistics_DOMain_MARKerImpl {
  // The tag is returned as a double because the row declares STARt and STOP as D; a tag of 3 reads
  // back as 3.0.
  static Variant GetSTARt(const TCall& c) { return static_cast<double>(Markers(c).StatStart); }
  static Variant PutSTARt(const TCall& c) {
    // A put of 3.9 is truncated by CheckedInt32 to tag 3 before SetStatStart sees it.
    const int tag = CheckedInt32(c.Args[0].asDouble());
    Markers(c).SetStatStart(tag);
    return Variant();
  }
  static Variant GetSTOP(const TCall& c) { return static_cast<double>(Markers(c).StatStop); }
  static Variant PutSTOP(const TCall& c) {
    const int tag = CheckedInt32(c.Args[0].asDouble());
    Markers(c).SetStatStop(tag);
    return Variant();
  }
};

// Every node here takes no index. Member ids are numbered from 201 in the order listed, so
// inserting or reordering a member shifts the ids of those after it.
void AddCalcAnalysisRows(std::vector<NodeRow>& rows) {
  auto add = [&](const char* interface, const char* parent, const char* getter, std::vector<MemberRow> members) {
    rows::AddNode(rows, kAnalysisFamily, interface, parent, getter, IndexKind::None, std::move(members));
  };
  using F = TSCPI_CALCulate_SELected_FUNCtionImpl;
  // DATA and POINts are given only a getter, so they have no put; TYPE's keyword list holds the
  // eight function names its put accepts.
  add("ISCPI_CALCulate_SELected_FUNCtion", "ISCPI_CALCulate_SELected", "FUNCtion",
      {Property("DATA", A, F::DATA), Getter("DOMain", "ISCPI_CALCulate_SELected_FUNCtion_DOMain"),
       Method("EXECute", F::EXECute), Property("PEXCursion", D, F::GetPEXCursion, F::PutPEXCursion),
       Property("POINts", L, F::POINts), OneOf(Property("PPOLarity", K, F::GetPPOLarity, F::PutPPOLarity), {"POS", "NEG", "BOTH"}),
       Property("TARGet", D, F::GetTARGet, F::PutTARGet),
       OneOf(Property("TTRansition", K, F::GetTTRansition, F::PutTTRansition), {"POS", "NEG", "BOTH"}), OneOf(Property("TYPE", T, F::GetTYPE, F::PutTYPE), {"PTP", "STDEV", "MEAN", "MAX", "MIN", "PEAK", "APE", "ATAR"})});
  using FD = TSCPI_CALCulate_SELected_FUNCtion_DOMainImpl;
  add("ISCPI_CALCulate_SELected_FUNCtion_DOMain", "ISCPI_CALCulate_SELected_FUNCtion", "DOMain",
      {Property("COUPle", B, FD::GetCOUPle, FD::PutCOUPle), Property("STARt", D, FD::GetSTARt, FD::PutSTARt),
       Property("STATe", B, FD::GetSTATe, FD::PutSTATe), Property("STOP", D, FD::GetSTOP, FD::PutSTOP)});
  using S = TSCPI_CALCulate_SELected_MSTatisticsImpl;
  add("ISCPI_CALCulate_SELected_MSTatistics", "ISCPI_CALCulate_SELected", "MSTatistics",
      {Property("DATA", A, S::DATA), Property("STATe", B, S::GetSTATe, S::PutSTATe),
       Getter("DOMain", "ISCPI_CALCulate_SELected_MSTatistics_DOMain")});
  using SD = TSCPI_CALCulate_SELected_MSTatistics_DOMainImpl;
  // The MARKer getter reports its failures as DISP_E_EXCEPTION instead of a numbered code, like
  // the STATe and marker properties wrapped in DispStyle below.
  MemberRow marker = Getter("MARKer", "ISCPI_CALCulate_SELected_MSTatistics_DOMain_MARKer");
  marker.GetStyle = ErrorStyle::DispException;
  add("ISCPI_CALCulate_SELected_MSTatistics_DOMain", "ISCPI_CALCulate_SELected_MSTatistics", "DOMain",
      {marker, DispStyle(Property("STATe", B, SD::GetSTATe, SD::PutSTATe))});
  using SM = TSCPI_CALCulate_SELected_MSTatistics_DOMain_MARKerImpl;
  // STARt and STOP read and write the same marker list that MSTatistics DATA computes from, so
  // they set the markers that bound the statistics.
  add("ISCPI_CALCulate_SELected_MSTatistics_DOMain_MARKer", "ISCPI_CALCulate_SELected_MSTatistics_DOMain", "MARKer",
      {DispStyle(Property("STARt", D, SM::GetSTARt, SM::PutSTARt)),
       DispStyle(Property("STOP", D, SM::GetSTOP, SM::PutSTOP))});
}

}  // namespace automation
