#pragma once
// What the searches and the analysis readouts read from a trace: the displayed values, the
// stimulus of every point in display units, and the trace's own point lookup and interpolation.
// A trace hands itself over through an adapter; tests and benchmarks use a plain sampled trace.
#include "base/Complex.h"

class ITraceSamples {
 public:
  virtual ~ITraceSamples() = default;

  virtual int PointCount() const = 0;
  // Stimulus of point i in display units (MHz, or the time axis unit).
  virtual double PointStimulus(int i) const = 0;
  // Displayed value of point i (the max-hold data when max hold is on).
  virtual double DisplayValue(int i) const = 0;
  // Displayed complex point i.
  virtual TComplex DisplayPoint(int i) const = 0;
  // The last point at or below x; 0 below the first point, N-1 beyond the last; -1 when empty.
  virtual int FindPointIndex(double x) const = 0;
  // Displayed value and complex point interpolated at stimulus x.
  virtual double ValueAtStimulus(double x) const = 0;
  virtual TComplex PointAtStimulus(double x) const = 0;
  // Relative sweep position 0..1 to stimulus and back.
  virtual double StimulusAtPosition(double p) const = 0;
  virtual double PositionAtStimulus(double x) const = 0;

  // The displayed points as one array of PointCount() entries when the trace keeps them so,
  // else null; long scans read through it instead of one call per point.
  virtual const TComplex* DisplayData() const { return nullptr; }
  // Whether displayed point i holds data: measured in the present range and not a zero source
  // point (the trace decides it once, on the point's way through its chain). A point without
  // data reads its floor or placeholder; every calculation over the points leaves it out.
  virtual bool HoldsData(int i) const {
    const double* mask = DataMask();
    return mask == nullptr || mask[i] != 0.0;
  }
  // The answers of HoldsData as one array of at least PointCount() entries (1 data, 0 none)
  // when the trace keeps them so; null when every point holds data.
  virtual const double* DataMask() const { return nullptr; }
  // Whether point i lacks data that a sweep would give it: every point without data, but one
  // that has no value however it is measured (a Group Delay pair that spans no frequency, where
  // two segments share their edge). A verdict over every point waits only for the former.
  virtual bool AwaitsData(int i) const { return !HoldsData(i); }
  // Whether a readout at stimulus x reads data (DataAtStimulus); a trace made of another's
  // points with data answers for the other, so that the line it draws over a gap is no value.
  virtual bool ReadsDataAt(double x) const;

  double FirstStimulus() const { return PointCount() > 0 ? PointStimulus(0) : 0.0; }
  double LastStimulus() const { return PointCount() > 0 ? PointStimulus(PointCount() - 1) : 0.0; }
};

// The displayed values of a trace for a long scan: straight from its array when it has one.
class TDisplayValues {
 public:
  explicit TDisplayValues(const ITraceSamples& t)
      : t_(t), data_(t.DisplayData()), mask_(t.DataMask()), count_(t.PointCount()) {}
  double operator()(int i) const { return data_ ? data_[i].Re : t_.DisplayValue(i); }
  // Point i holds data.
  bool Holds(int i) const { return mask_ == nullptr || mask_[i] != 0.0; }
  int Count() const { return count_; }

 private:
  const ITraceSamples& t_;
  const TComplex* data_;
  const double* mask_;
  int count_;
};

// Whether a readout at stimulus x reads data: right on a point (or beyond the ends) that point
// holds data; between two points both of them do. The chart draws a line exactly there.
bool DataAtStimulus(const ITraceSamples& t, double x);
// Whether a readout at stimulus x reads no data for want of a sweep: a point it reads awaits
// data (AwaitsData).
bool EndAwaitsData(const ITraceSamples& t, double x);
// Whether the stimuli start..stop (either order) hold points of t and none of them holds data:
// a search there found nothing for want of a sweep, not for want of a peak or a crossing.
bool RangeLacksData(const ITraceSamples& t, double start, double stop);
