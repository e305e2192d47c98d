// TRange: the segment table, its editing operations and the segment files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/NumberText.h"
#include "model/FileReadContract.h"
#include "model/Range.h"
#include "model/Services.h"
#include "model/ValueLimits.h"

namespace {

// The section that SaveSegmentTable writes the flags and segment keys into and that
// LoadSegmentTable requires to be present and reads back.
const char* const kSegmentSection = "SegmentSweepData";

}  // namespace

// The total is summed in 64 bits and then limited to the int range, so a table whose counts sum
// past INT32_MAX reports INT32_MAX instead of wrapping to a negative count.
int TRange::GetTotalSegmentPoints() const {
  const int64_t total = TotalSegmentPoints(Segments);
  return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(total, INT32_MAX)));
}

// Segments stay ascending and may not overlap: segment i cannot start below the stop of the
// segment before it, and the first segment is bounded only by the device minimum.
double TRange::GetSegmentLowerLimit(int i) const {
  return i == 0 ? GetDeviceMinFrequency() : Seg(i - 1).Stop;
}

// This mirrors the lower limit: a segment cannot stop above the next segment's start, and the last
// segment is bounded by the device maximum.
double TRange::GetSegmentUpperLimit(int i) const {
  return i + 1 < GetSegmentCount() ? Seg(i + 1).Start : GetDeviceMaxFrequency();
}

// A segment whose start and stop are nearly equal may hold a single point, but only when other
// segments exist. A lone segment always needs two, which DeleteSegment and SegmentTableProblem
// also enforce.
int TRange::GetSegmentMinPoints(int i) const {
  return GetSegmentCount() != 1 && NearlyEqual(Seg(i).Start, Seg(i).Stop) ? 1 : 2;
}

// This is the segment's own points plus the room left under MaxPoints. For example, with a limit
// of 16001, a total of 16000 and 100 points here, the result is 101. On an over-full table the
// result is negative.
int TRange::GetSegmentMaxPoints(int i) const {
  const int64_t room = static_cast<int64_t>(Seg(i).Points) + MaxPoints - TotalSegmentPoints(Segments);
  return static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(room, INT32_MAX)));
}

// The constructor records how many exceptions are already in flight, so the destructor can tell
// whether it runs because of one thrown inside the batch. Raising the depth makes SegmentChanged
// only mark the change.
TRange::TSegmentEditBatch::TSegmentEditBatch(TRange& range)
    : range_(range), unwinding_(std::uncaught_exceptions()) {
  ++range_.SegmentBatchDepth;
}

// Only the outermost batch, and only after a deferred change, calls SegmentChanged once for all
// its edits. The flag is cleared first, so the next batch starts clean even if the rebuild throws.
// noexcept(false) lets that exception leave the destructor.
TRange::TSegmentEditBatch::~TSegmentEditBatch() noexcept(false) {
  if (--range_.SegmentBatchDepth > 0 || !range_.SegmentBatchDirty) return;
  range_.SegmentBatchDirty = false;
  // More exceptions in flight than at construction means the batch is being left by an exception
  // thrown inside it.
  if (std::uncaught_exceptions() > unwinding_) {
    // A second exception from a handler while the first unwinds would end the program.
    try {
      range_.SegmentChanged();
    } catch (...) {
    }
    return;
  }
  range_.SegmentChanged();
}

// Inside a batch a change is only marked. Otherwise the points are rebuilt only in segment mode,
// where the table drives the sweep; OnSettingsChange fires in every mode because the table is part
// of the settings.
void TRange::SegmentChanged() {
  if (SegmentBatchDepth > 0) {
    SegmentBatchDirty = true;
    return;
  }
  if (SweepMode == Segm) {
    TChangingScope changing(*this, ChangeNotify);
    SweepTime = 0;
    RebuildPoints();
    if (ChangeNotify) Fire(OnChange);
  }
  Fire(OnSettingsChange);
}

// In center mode the second entry is the span, which can range from 0 to the gap between the
// neighbours. With a lower limit of 100 and an upper limit of 300, the span range is 0 to 200.
std::pair<double, double> TRange::SegmentEntryRange(int i, bool second, bool center) const {
  const double lower = GetSegmentLowerLimit(i);
  const double upper = GetSegmentUpperLimit(i);
  if (center && second) return {0.0, upper - lower};
  return {lower, upper};
}

// A one-point segment keeps its stop equal to its start. Otherwise the stop is pushed into the
// range from the new start to the upper limit; for example, start 100 and stop 150 set to start
// 200 gives stop 200.
void TRange::SetSegmentStart(int i, double f) {
  if (!std::isfinite(f)) return;
  SegmentCenterPriority = false;
  const double upper = GetSegmentUpperLimit(i);
  f = ClampOrLow(f, GetSegmentLowerLimit(i), upper);
  TSegment& s = Seg(i);
  // The priority flag has already changed at this point, even when the value itself is unchanged
  // and nothing is rebuilt.
  if (f == s.Start) return;
  s.Start = f;
  s.Stop = s.Points == 1 ? f : ClampOrLow(s.Stop, f, upper);
  SegmentChanged();
}

void TRange::SetSegmentStop(int i, double f) {
  if (!std::isfinite(f)) return;
  SegmentCenterPriority = false;
  const double lower = GetSegmentLowerLimit(i);
  f = ClampOrLow(f, lower, GetSegmentUpperLimit(i));
  TSegment& s = Seg(i);
  if (f == s.Stop) return;
  s.Stop = f;
  s.Start = s.Points == 1 ? f : ClampOrLow(s.Start, lower, f);
  SegmentChanged();
}

// The span is kept unless the centre lies too close to a limit, and then it shrinks to twice the
// distance to the nearer limit. With limits 100 and 300, span 80 and centre 120, the span becomes
// 40, giving start 100 and stop 140.
void TRange::SetSegmentCenter(int i, double c) {
  if (!std::isfinite(c)) return;
  SegmentCenterPriority = true;
  const double lower = GetSegmentLowerLimit(i);
  const double upper = GetSegmentUpperLimit(i);
  c = ClampOrLow(c, lower, upper);
  if (c == GetSegmentCenter(i)) return;
  const double span = std::min(2 * std::min(upper - c, c - lower), GetSegmentSpan(i));
  TSegment& s = Seg(i);
  s.Start = c - span / 2;
  s.Stop = c + span / 2;
  SegmentChanged();
}

// The span is limited to the gap, forced to 0 for a one-point segment, and the centre is moved so
// the span fits. With limits 100 and 300, centre 120 and span 100, the centre becomes 150, giving
// start 100 and stop 200.
void TRange::SetSegmentSpan(int i, double span) {
  if (!std::isfinite(span)) return;
  SegmentCenterPriority = true;
  const double lower = GetSegmentLowerLimit(i);
  const double upper = GetSegmentUpperLimit(i);
  span = ClampOrLow(span, 0.0, upper - lower);
  if (Seg(i).Points == 1) span = 0;
  if (span == GetSegmentSpan(i)) return;
  const double centre = ClampOrLow(GetSegmentCenter(i), lower + span / 2, upper - span / 2);
  TSegment& s = Seg(i);
  s.Start = centre - span / 2;
  s.Stop = centre + span / 2;
  SegmentChanged();
}

void TRange::SetSegmentPoints(int i, int n) {
  // The lower limit goes last: on a table that is already over-full the room is negative, and
  // a segment must still keep its minimum.
  n = std::min(n, GetSegmentMaxPoints(i));
  n = std::max(n, GetSegmentMinPoints(i));
  if (n == Seg(i).Points) return;
  Seg(i).Points = n;
  SegmentChanged();
}

void TRange::SetSegmentIFBW(int i, int32_t v) {
  // A segment's value held (a file's, off the list or the step, or outside the power range),
  // set again, changes nothing: the points keep what they were measured under.
  if (v == Seg(i).IFBW) return;
  // A value that snaps to the one already held is caught by the second comparison.
  v = TSegment::NearestIFBW(v);
  if (v == Seg(i).IFBW) return;
  Seg(i).IFBW = v;
  SegmentChanged();
}

void TRange::SetSegmentDelay(int i, double d) {
  if (!std::isfinite(d) || d == Seg(i).Delay) return;
  // The delay is rounded to its step first and then limited to the range 0 to MaxDelay, so the
  // stored delay is always a step value within that range.
  d = ClampOrLow(RoundToStep(TSegment::DelayStep, d), 0.0, TSegment::MaxDelay);
  if (d == Seg(i).Delay) return;
  Seg(i).Delay = d;
  SegmentChanged();
}

void TRange::SetSegmentPower(int i, double p) {
  if (!std::isfinite(p) || p == Seg(i).Power) return;
  // The power is rounded to its step, then limited to the device's power range.
  p = ClampOrLow(RoundToStep(TSegment::PowerStep, p), GetDeviceMinPower(), GetDeviceMaxPower());
  if (p == Seg(i).Power) return;
  Seg(i).Power = p;
  SegmentChanged();
}

// Each list flag chooses between a segment's own value and the common value. BuildSegmentPoints
// reads the IFBW and power flags when it makes the points.
void TRange::SetSegmentListIFBW(bool flag) {
  if (flag == SegmentListIFBW) return;
  SegmentListIFBW = flag;
  SegmentChanged();
}

void TRange::SetSegmentListPower(bool flag) {
  if (flag == SegmentListPower) return;
  SegmentListPower = flag;
  SegmentChanged();
}

void TRange::SetSegmentListDelay(bool flag) {
  if (flag == SegmentListDelay) return;
  SegmentListDelay = flag;
  SegmentChanged();
}

// The new segment copies the source and starts at the source's stop, so it begins with zero width.
// Its point count is the source's, cut to the free room. It returns false with no change when the
// table is full. The copy is made before the insert, which may invalidate the source reference.
bool TRange::InsertSegment(int i) {
  const TSegment& source = Seg(i);
  const int64_t free = MaxPoints - TotalSegmentPoints(Segments);
  const int64_t n = std::min<int64_t>(source.Points, free);
  if (n <= 0) return false;
  TSegment added = source;
  added.Start = source.Stop;
  added.Points = static_cast<int32_t>(n);
  Segments.insert(Segments.begin() + i + 1, added);
  SegmentChanged();
  return true;
}

// The last segment is never removed. A sole remaining segment is raised to two points, as
// GetSegmentMinPoints requires.
void TRange::DeleteSegment(int i) {
  if (Segments.size() <= 1) return;
  Segments.erase(Segments.begin() + i);
  if (Segments.size() == 1) Segments[0].Points = std::max<int32_t>(Segments[0].Points, 2);
  SegmentChanged();
}

void TRange::SaveSegmentTable(const std::string& fileName) {
  TMemIniFile ini;
  ini.WriteBool(kSegmentSection, "SegmentListPower", SegmentListPower);
  ini.WriteBool(kSegmentSection, "SegmentListIFBW", SegmentListIFBW);
  ini.WriteBool(kSegmentSection, "SegmentListDelay", SegmentListDelay);
  ini.WriteBool(kSegmentSection, "SegmentCenterPriority", SegmentCenterPriority);
  WriteSegmentKeys(ini, kSegmentSection, Segments);
  ini.Rename(fileName, false);
  ini.UpdateFile();
}

// The function returns the first rule broken, or an empty reason when the table is one the editing
// operations could have made. Starts and stops use the rounding tolerance only against the device
// band; ordering between segments is compared exactly.
TReason TRange::SegmentTableProblem(const TSegments& table) const {
  const double minimum = GetDeviceMinFrequency();
  const double maximum = GetDeviceMaxFrequency();
  const size_t n = table.size();
  if (n == 0) return ReasonWith("it holds no segment", {});
  // The band limits are what the program writes itself: the last digit written may round.
  const auto below = [](double x, double limit) { return x < limit && !NearlyEqual(x, limit); };
  for (size_t i = 0; i < n; ++i) {
    const TSegment& s = table[i];
    const std::string segment = IntToText(static_cast<long long>(i) + 1);
    if (!std::isfinite(s.Start) || !std::isfinite(s.Stop) || !std::isfinite(s.Delay) || !std::isfinite(s.Power))
      return ReasonWith("segment %1 holds a value that is no finite number", {segment});
    if (below(s.Start, minimum) || below(maximum, s.Stop)) {
      return ReasonWith("segment %1 lies outside the band %2 ... %3 MHz",
                        {segment, FloatToText(minimum), FloatToText(maximum)});
    }
    if (s.Start > s.Stop) return ReasonWith("segment %1 starts above its stop", {segment});
    if (i > 0 && s.Start < table[i - 1].Stop) {
      return ReasonWith("segment %1 starts below the stop of the segment before it", {segment});
    }
    if (s.Points < 1) return ReasonWith("segment %1 holds no point", {segment});
    if (s.Points == 1 && n == 1) {
      return ReasonWith("segment %1 is the only segment and holds one point (it needs two)", {segment});
    }
    if (s.Points == 1 && !NearlyEqual(s.Start, s.Stop)) {
      return ReasonWith("segment %1 holds one point but its start and stop differ", {segment});
    }
  }
  // The total is checked only after every segment has passed.
  if (TotalSegmentPoints(table) > MaxPoints) return ReasonWith("its segments hold more than 16001 points", {});
  return {};
}

void TRange::LoadSegmentTable(const std::string& fileName) {
  // Only a missing file means "no table yet"; an existing file without the table is someone
  // else's file, and reading it as one default segment would throw the user's table away.
  std::error_code ec;
  // With an error code this call does not throw. Any result other than not_found, including a
  // failure to inspect the path, counts as existing, so the file goes through the read and its
  // checks.
  const bool exists = std::filesystem::status(fileName, ec).type() != std::filesystem::file_type::not_found;
  TMemIniFile ini;
  if (exists) TFileReadContract::LoadIni(TReadKind::SegmentTable, fileName, ini, 200);
  // Each refusal throws. The table and flags are assigned only after every check, so a refused
  // file leaves them as they were.
  const auto refuse = [&](const TReason& why) {
    throw TFileReadContract::Refusal(TReadKind::SegmentTable, fileName, why, 200);
  };
  if (exists && !ini.SectionExists(kSegmentSection)) refuse(ReasonWith("it holds no segment table", {}));
  TSegments table;
  // For a missing file the ini is empty, and the table is whatever ReadSegmentKeys builds from no
  // keys with DefaultSegment supplied.
  if (!ReadSegmentKeys(ini, kSegmentSection, table, DefaultSegment()))
    refuse(ReasonWith("its segments hold more than 16001 points", {}));
  // A file is taken only as the program writes it: every key of every segment there, each a
  // number, and a table the editing operations could have made. A cut or hand-made file that
  // is not would replace the user's table with one the sweep cannot run; it is refused and the
  // table stays.
  if (exists) {
    if (!ini.ValueExists(kSegmentSection, "SegmentCount")) refuse(ReasonWith("it is cut short (no \"%1\")", {"SegmentCount"}));
    // Only the indices below this count are checked key by key.
    const long long count = ini.ReadInteger(kSegmentSection, "SegmentCount", 0);
    for (long long i = 0; i < count; ++i) {
      const std::string n = IntToText(i);
      for (const char* key : {"SegmentStart", "SegmentStop", "SegmentPoints", "SegmentIFBW", "SegmentDelay",
                              "SegmentOutPower"}) {
        // Keys are numbered from 0 while the messages count segments from 1, so index 0 is
        // reported as segment 1.
        const std::string name = key + n;
        if (!ini.ValueExists(kSegmentSection, name))
          refuse(ReasonWith("segment %1 is cut short (no \"%2\")", {IntToText(i + 1), name}));
        if (!TryTextToFloat(ini.ReadString(kSegmentSection, name, std::string())))
          refuse(ReasonWith("segment %1 holds \"%2\" that is no finite number", {IntToText(i + 1), name}));
      }
      // Read before the table's limits raise it to one.
      const std::optional<long long> points = TryTextToInt(ini.ReadString(kSegmentSection, "SegmentPoints" + n, std::string()));
      if (!points) refuse(ReasonWith("segment %1 holds a point count that is no whole number", {IntToText(i + 1)}));
      if (*points < 1) refuse(ReasonWith("segment %1 holds no point", {IntToText(i + 1)}));
    }
    // The structure is checked last, after every key is known to be present and numeric.
    const TReason problem = SegmentTableProblem(table);
    if (!problem.empty()) refuse(problem);
  }
  // Each flag missing from the file keeps the value the channel already holds.
  SegmentListPower = ini.ReadBool(kSegmentSection, "SegmentListPower", SegmentListPower);
  SegmentListIFBW = ini.ReadBool(kSegmentSection, "SegmentListIFBW", SegmentListIFBW);
  SegmentListDelay = ini.ReadBool(kSegmentSection, "SegmentListDelay", SegmentListDelay);
  SegmentCenterPriority = ini.ReadBool(kSegmentSection, "SegmentCenterPriority", SegmentCenterPriority);
  Segments = std::move(table);
  Changed(true);
}
