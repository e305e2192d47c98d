// TRange: the point list rebuild.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/BusyCursor.h"
#include "model/CalGrid.h"
#include "model/ISynthPlan.h"
#include "model/Range.h"
#include "model/Services.h"
#include "model/ValueLimits.h"
#include "platform/Clock.h"

namespace {

// Records where the point list has gaps: the index of the last planned point before each run of
// frequencies that could not be planned. A run at the very start has no point before it.
class TGapTracker {
 public:
  explicit TGapTracker(std::vector<int32_t>& gaps) : gaps_(gaps) {}
  void Succeeded() { inGap_ = false; }
  // planned: the count of points planned so far.
  void Failed(size_t planned) {
    if (inGap_) return;
    inGap_ = true;
    if (planned > 0) gaps_.push_back(static_cast<int32_t>(planned - 1));
  }

 private:
  std::vector<int32_t>& gaps_;
  bool inGap_ = false;
};

}  // namespace

double TRange::GetSweepPointFrequency(int i) const {
  const double s = MinFrequency;
  const double e = MaxFrequency;
  const double last = NPoints - 1;
  const int row = GetModelRow();
  double f;
  if (SweepMode == Grid && TSystemCalGrid::HasGrid(row)) {
    f = TSystemCalGrid::Frequency(row, i);
  } else if (SweepMode == Log) {
    f = s * std::pow(e / s, i / last);
  } else {
    f = s + i * (e - s) / last;
  }
  return ClampOrLow(f, GetDeviceMinFrequency(), GetDeviceMaxFrequency());
}

bool TRange::PlanWithGrowingTolerance(double f0, int direction, double& planned, TPointSynthSettings& settings) {
  const double r = GetDeviceFreqResolution();
  double t = r;
  for (int raises = 0;; ++raises) {
    if (PlanPointSynth(f0 + direction * (t - r), t, planned, settings)) return true;
    if (raises == MaxToleranceRaises) return false;
    t *= 1.1;
  }
}

void TRange::DecideFixtures() {
  DeembActive = 0;
  EmbActive = 0;
  if (FOMState) return;
  DeembActive = (DeembEnabled[0] && DeembNetwork[0].HoldsData()) || (DeembEnabled[1] && DeembNetwork[1].HoldsData()) ? 1 : 0;
  EmbActive = (EmbEnabled[0] && EmbNetwork[0].HoldsData()) || (EmbEnabled[1] && EmbNetwork[1].HoldsData()) ? 1 : 0;
}

double TRange::FixtureTargetOhm(int port) const {
  return ZConvActive != 0 ? ZConvValue[port] : ReferenceImpedanceOhm();
}

std::array<double, 2> TRange::FixtureReferences() const {
  if (DeembActive == 0 && EmbActive == 0) return {0, 0};
  return {FixtureTargetOhm(0), FixtureTargetOhm(1)};
}

bool TRange::MoveFixtureNetworks() {
  bool moved = false;
  for (int p = 0; p < 2; ++p) {
    if (DeembNetwork[p].MoveToReference(FixtureTargetOhm(p))) moved = true;
    if (EmbNetwork[p].MoveToReference(FixtureTargetOhm(p))) moved = true;
  }
  // The tables hold the networks at the points: built again from the moved ones when asked.
  if (moved) DeleteFixtureTables();
  return moved;
}

int32_t TRange::DecideZConversion() const { return DecideZConversion(ReferenceImpedanceOhm()); }

int32_t TRange::DecideZConversion(double z0) const {
  if (FOMState || !ZConvEnabled) return 0;
  return !NearlyEqual(ZConvValue[0], z0) || !NearlyEqual(ZConvValue[1], z0) ? 1 : 0;
}

void TRange::RebuildPoints() {
  TBusyCursor busy;
  LastPointIndex = 0;
  AverageCount = 0;

  const double lo = GetDeviceMinFrequency();
  const double hi = GetDeviceMaxFrequency();
  MinFrequency = ClampOrLow(MinFrequency, lo, hi);
  MaxFrequency = ClampOrLow(MaxFrequency, lo, hi);
  MinPower = ClampOrLow(MinPower, GetDeviceMinPower(), GetDeviceMaxPower());
  MaxPower = ClampOrLow(MaxPower, GetDeviceMinPower(), GetDeviceMaxPower());

  Clear();
  SynthGaps.clear();
  DeleteFixtureTables();
  SystemTerms.Clear();

  // The new points hold no data yet: what they are measured under starts here.
  const double z0 = ReferenceImpedanceOhm();
  ZConvActive = DecideZConversion();
  MoveFixtureNetworks();
  DecideFixtures();
  DataConditions.ZConversion = ZConvActive;
  DataConditions.ReferenceImpedance = ZConvActive != 0 ? z0 : 0.0;
  DataConditions.FixtureReference = FixtureReferences();

  if (SweepMode == Segm) {
    BuildSegmentPoints();
  } else {
    BuildSweepPoints();
  }
}

void TRange::MakePoints(const std::vector<TPlannedPoint>& planned) {
  Items.reserve(Items.size() + planned.size());
  for (const TPlannedPoint& p : planned) {
    auto* point = new TFPoint(this, p.Frequency, p.Power, p.IFBW, p.Settings);
    point->SegmentIndex = p.SegmentIndex;
  }
}

void TRange::BuildSegmentPoints() {
  const double r = GetDeviceFreqResolution();
  const int64_t wanted = std::min<int64_t>(std::max<int64_t>(TotalSegmentPoints(Segments), 0), MaxPoints);
  std::vector<TPlannedPoint> planned;
  planned.reserve(static_cast<size_t>(wanted));
  TGapTracker gaps(SynthGaps);
  // A table taken as it stands may ask for more; the list never holds more than 16001 points.
  int64_t attempts = 0;
  for (int k = 0; k < GetSegmentCount(); ++k) {
    const TSegment& s = Seg(k);
    const int32_t ifbw = SegmentListIFBW ? s.IFBW : CommonIFBW;
    const double power = SegmentListPower ? s.Power : OutputPower;
    for (int32_t j = 0; j < s.Points; ++j) {
      if (attempts == MaxPoints) {
        MakePoints(planned);
        return;
      }
      double frequency = 0;
      TPointSynthSettings settings;
      bool ok;
      if (attempts++ == 0) {
        // The first point moves up with the tolerance until both synthesizers can be set.
        ok = PlanWithGrowingTolerance(s.Start, +1, frequency, settings);
      } else {
        const double f = s.Points > 1 ? s.Start + j * (s.Stop - s.Start) / (s.Points - 1) : s.Start;
        ok = PlanPointSynth(f, r, frequency, settings);
      }
      if (ok) {
        planned.push_back({frequency, power, ifbw, k, settings});
        gaps.Succeeded();
      } else {
        gaps.Failed(planned.size());
      }
    }
  }
  MakePoints(planned);
}

std::vector<double> TRange::SweepPlanInputs() const {
  const ISynthPlan* plan = GetSynthPlan();
  if (!plan || SweepMode == Grid) return {};
  std::vector<double> inputs = plan->PlanInputs();
  if (inputs.empty()) return {};
  inputs.insert(inputs.end(), {GetDeviceFreqResolution(), GetDeviceIF(), GetDeviceMinFrequency(),
                               GetDeviceMaxFrequency(), MinFrequency, MaxFrequency, static_cast<double>(NPoints),
                               static_cast<double>(SweepMode), OutputPower, PowerSlope,
                               static_cast<double>(CommonIFBW), FOMState ? 1.0 : 0.0, FOMAdjust ? 1.0 : 0.0,
                               static_cast<double>(FOMAdjPort)});
  for (int i = 0; i < 2; ++i) {
    inputs.insert(inputs.end(), {FOMOffset[i], static_cast<double>(FOMMultiplier[i]),
                                 static_cast<double>(FOMDivider[i]), FOMAdjValue[i]});
  }
  return inputs;
}

namespace {

// Equal bit for bit (a NaN equals itself, -0 differs from +0): the plans are kept only for
// exactly the inputs they were made from.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

void TRange::BuildSweepPoints() {
  std::vector<double> inputs = SweepPlanInputs();
  const ISynthPlan* plan = GetSynthPlan();
  if (!inputs.empty() && KeptPlan.Plan == plan && SameBits(inputs, KeptPlan.Inputs)) {
    SynthGaps = KeptPlan.Gaps;
    MakePoints(KeptPlan.Points);
    // The frequency offset adjustment period starts again.
    AdjustTime = platform::Clock::get().steadyMs();
    return;
  }
  KeptPlan = TKeptPlan{};

  const double r = GetDeviceFreqResolution();
  const double start = MinFrequency;
  const double stop = MaxFrequency;
  const int n = std::min<int>(NPoints, MaxPoints);
  std::vector<TPlannedPoint> planned;
  planned.reserve(static_cast<size_t>(std::max(n, 2)));

  // The last point first, moving up with the tolerance; it is appended at the end.
  double lastFrequency = 0;
  TPointSynthSettings lastSettings;
  const bool lastOk = PlanWithGrowingTolerance(stop, +1, lastFrequency, lastSettings);

  TGapTracker gaps(SynthGaps);
  double frequency = 0;
  TPointSynthSettings settings;
  // The first point, moving down with the tolerance.
  if (PlanWithGrowingTolerance(start, -1, frequency, settings)) {
    planned.push_back({frequency, OutputPower, CommonIFBW, -1, settings});
  } else {
    gaps.Failed(planned.size());
  }
  for (int i = 1; i <= n - 2; ++i) {
    if (PlanPointSynth(GetSweepPointFrequency(i), r, frequency, settings)) {
      planned.push_back({frequency, OutputPower + PowerSlope * (frequency - start) * 0.001, CommonIFBW, -1, settings});
      gaps.Succeeded();
    } else {
      gaps.Failed(planned.size());
    }
  }
  if (lastOk) {
    planned.push_back({lastFrequency, OutputPower + PowerSlope * (stop - start) * 0.001, CommonIFBW, -1, lastSettings});
  } else {
    gaps.Failed(planned.size());
  }
  MakePoints(planned);
  if (!inputs.empty()) KeptPlan = TKeptPlan{plan, std::move(inputs), std::move(planned), SynthGaps};
  // The frequency offset adjustment period starts again.
  AdjustTime = platform::Clock::get().steadyMs();
}
