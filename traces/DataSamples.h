#pragma once
// The points of a trace that hold data, as a trace of their own: the searches, statistics and
// analysis run over it, so a point without data (a pass stopped before it, a zero point of
// Data - Mem, a memory point never measured) is never a maximum, a crossing or a term of a mean,
// and an interpolation runs from one point with data to the next. Positions (0..1) stay those
// of the whole sweep. A trace whose points all hold data is read straight through.
#include <vector>

#include "traces/TraceSamples.h"

class TDataSamples : public ITraceSamples {
 public:
  explicit TDataSamples(const ITraceSamples& t);

  int PointCount() const override { return all_ ? t_.PointCount() : static_cast<int>(points_.size()); }
  double PointStimulus(int i) const override;
  double DisplayValue(int i) const override;
  TComplex DisplayPoint(int i) const override;
  int FindPointIndex(double x) const override;
  double ValueAtStimulus(double x) const override;
  TComplex PointAtStimulus(double x) const override;
  double StimulusAtPosition(double p) const override { return t_.StimulusAtPosition(p); }
  double PositionAtStimulus(double x) const override { return t_.PositionAtStimulus(x); }
  const TComplex* DisplayData() const override { return all_ ? t_.DisplayData() : points_.data(); }
  // The trace it was made from answers: between two of its points with data that are not
  // neighbours there, a readout reads none.
  bool ReadsDataAt(double x) const override { return t_.ReadsDataAt(x); }

 private:
  const ITraceSamples& t_;
  bool all_ = true;
  std::vector<double> stimuli_;
  std::vector<TComplex> points_;
};
