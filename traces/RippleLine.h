#pragma once
// A trace's ripple line: stimulus ranges, each with an allowed ripple (peak to peak around the
// mean). Its test computes the mean, minimum and maximum of the trace in every tested range and
// finds the points, and range ends, that deviate from the mean by more than half the limit.
// A non-finite displayed value counts as a deviation and stays out of the mean, minimum and
// maximum. The line reads its trace as the limit line does (see LimitLine.h) and keeps its
// results current the same way; its table, keys and file work as SegmentLine.h tells.
#include <string>
#include <utility>
#include <vector>

#include "traces/SegmentLine.h"

struct TRippleSegment {
  double BegArgument = 0.0;
  double EndArgument = 0.0;
  double Mean = 0.0;  // results of the last test
  double Min = 0.0;
  double Max = 0.0;
  double RippleLimit = 0.0;
  int RippleType = 0;  // 1 tested, anything else not
  // The last test read a point with data under the segment; without one, Mean, Min and Max are
  // no numbers and the segment neither passed nor failed.
  bool Tested = false;
  // Every point under the segment, and each end over the trace, held data: only then does a
  // ripple within the limit pass.
  bool Whole = false;
};

class TRippleLine : public TSegmentLine<TRippleSegment> {
 public:
  explicit TRippleLine(TFObject* owner);
  ~TRippleLine() override;

  double GetRippleLimit(int i) const { return Field(i, &TRippleSegment::RippleLimit); }
  int GetRippleType(int i) const { return Field(i, &TRippleSegment::RippleType); }
  double GetMean(int i) const { return Field(i, &TRippleSegment::Mean); }
  double GetMin(int i) const { return Field(i, &TRippleSegment::Min); }
  double GetMax(int i) const { return Field(i, &TRippleSegment::Max); }

  // Setters as those of the arguments (SegmentLine.h). The ripple limit is clamped to
  // [0, MaxValue - MinValue] of the current format; mean, minimum and maximum come from the test.
  void SetRippleLimit(int i, double x);
  // What SetRippleLimit takes without a clamp, as the trace's format stands: a keypad's cell
  // range.
  std::pair<double, double> LimitRange() const;
  void SetRippleType(int i, int code) { SetField(i, &TRippleSegment::RippleType, code); }

  void Test() override;
  bool IsPassed() const { return FailedPoints.empty() && FailBounds.empty(); }
  // A verdict stands: a Fail as soon as one point with data fails; a Pass only when the last
  // test read a point with data under a segment and every point and end under the tested
  // segments held data.
  bool HasVerdict() const { return !IsPassed() || (tested_ && !unread_); }
  // No Fail, and a point or an end under the line awaits data: the verdict waits for a sweep.
  bool AwaitsData() const { return IsPassed() && unread_; }
  void ClearResults() override;
  const std::vector<int>& GetFailedPoints() const { return FailedPoints; }

  // The key that the line's state keys in section end with: the last field of the last
  // segment the stored count names, or the count itself.
  static std::string LastStateKey(const TCustomIniFile& ini, const std::string& section);

  // The ".rlm" file is section "RippleLineData" with "RippleTest", "ShowRippleLimit",
  // "ShowRippleFailSign".

 private:
  bool TestSwitchOn(const ILineTrace& trace) const override;
  void TakeOwnFields(const TRippleSegment& given, TRippleSegment& s) const override;
  double ClampLimit(double x) const;

  std::vector<int> FailedPoints;
  bool tested_ = false;
  bool unread_ = false;  // the last test met a point or an end under a segment without data
};
