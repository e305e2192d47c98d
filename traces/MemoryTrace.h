#pragma once
// The stored copy of a trace's measurement (one memory): its own stimulus and raw points,
// processed with the trace's current settings so that it shows the way the trace shows.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Complex.h"
#include "model/FObject.h"
#include "traces/KaiserWindow.h"
#include "traces/TimeGate.h"

class TCustomIniFile;
class TMeasurement;
class TMemoRange;
class TMemoryList;

class TMemoryTrace : public TFObject {
 public:
  // A snapshot of the trace's channel with the trace's measured parameter.
  TMemoryTrace(TMemoryList* list, TMeasurement* trace);
  // An empty memory with the channel's stimulus, to be filled by LoadFromIni: a snapshot taken
  // only to be replaced would cost as much as the load itself.
  struct TForLoading {};
  TMemoryTrace(TMemoryList* list, TMeasurement* trace, TForLoading);
  ~TMemoryTrace() override;

  int Tag = 0;
  int MeasMode = 0;
  TMeasurement* Measurement = nullptr;  // not owned
  TMemoRange* MemoRange = nullptr;      // owned
  std::vector<TComplex> Data;
  std::vector<TComplex> SmoothedData;
  std::vector<TComplex> TimeData;
  std::vector<TComplex> FormattedData;
  std::vector<TComplex> TimeWork;
  TKaiserWindow KaiserWindow;
  TTimeGate TimeGate;

  // The frequencies the memory is processed with, MHz: the channel's (double precision) when it
  // was taken or recalled, else those of the stored points.
  const std::vector<double>& GetFrequencies() const { return frequencies_; }
  // The stored raw value of point i as data math uses it (linear power for the Power
  // parameter).
  const std::vector<TComplex>& GetRawValues() const { return raw_; }

  // Whether stored point i holds data: measured in the sweep the memory copied and not a zero
  // point. Data math at a point whose memory point holds none holds none.
  bool PointHoldsData(int i) const {
    return i >= 0 && static_cast<size_t>(i) < holds_.size() && holds_[static_cast<size_t>(i)] != 0;
  }
  // Some stored point was never measured (a copy of a pass stopped short).
  bool HoldsUnmeasuredPoints() const;
  // Whether every stored point holds data (measured, not a zero point).
  bool StoresEveryPointWithData() const {
    for (const uint8_t h : holds_) {
      if (h == 0) return false;
    }
    return true;
  }
  // Whether every shown point holds data (as its stored points do where the trace does not
  // process the memory).
  bool ShowsEveryPointWithData() const;
  // Whether each shown point (SmoothedData) holds data, 1 or 0.
  const std::vector<double>& GetDisplayMask() const { return mask_; }

  bool IsCompatible() const;
  // The memory's processing chain with the trace's settings (when compatible).
  void Update();
  int GetPointCount() const { return static_cast<int>(SmoothedData.size()); }
  // Out-of-range indices give 0.
  double GetDisplayValue(int i) const;
  TComplex GetDisplayPoint(int i) const;
  TComplex GetDataPoint(int i) const;
  TComplex GetFormattedPoint(int i) const;
  double GetPointStimulus(int i) const;
  // Whether a Touchstone file gives values for a trace of this measured parameter (S11 only).
  static bool HoldsFileValues(int measMode);
  // Fills the points from a Touchstone file interpolated onto the memory's frequencies. False,
  // changing nothing, when the file cannot be read, gives fewer than two frequencies or holds
  // no values for the memory's parameter.
  bool LoadFromFixtureFile(const std::string& path);

  void SaveToIni(TCustomIniFile& ini, const std::string& section) const;
  // False, with the memory left empty, when a stored point is not usable. Without update the
  // shown values wait for the trace's next recalculation.
  bool LoadFromIni(const TCustomIniFile& ini, const std::string& section, bool update = true);
  // Raises EAbort naming the section when its points are not whole: hex text of an odd length
  // or with a character that is no hex digit, or a part of a point record. With complete the
  // points must be there.
  static void CheckIni(const TCustomIniFile& ini, const std::string& section, bool complete);

  // Re-reads the raw values and the frequencies from the stored points; with
  // channelFrequencies the channel's own (double) frequencies are taken where they are the
  // stored ones in single precision.
  void TakeStoredPoints(bool channelFrequencies);

 private:
  void ResizeVectors();
  std::vector<double> frequencies_;
  std::vector<TComplex> raw_;
  std::vector<uint8_t> holds_;  // PointHoldsData of every stored point (1 or 0)
  std::vector<double> mask_;   // whether every formatted point holds data
};
