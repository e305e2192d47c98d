#pragma once
// One measurement channel: its sweep definition (points, start and stop, sweep type, segment
// table, IF bandwidth, delay, power, frequency offset mode), the correction settings applied to
// its points, and one TFPoint per stimulus frequency as its children.
//
// Settings change through the setters below. A setter ignores non-finite numbers, limits its
// value, compares it with the stored one (no event when equal), stores it, rebuilds what depends
// on it and reports through the channel's events. Frequencies are in MHz, powers in dBm, IF
// bandwidths in Hz, delays in ms, slopes in dB per GHz.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Complex.h"
#include "model/CalRange.h"
#include "model/FContainer.h"
#include "model/FPoint.h"
#include "model/FixtParam.h"
#include "model/FixtRange.h"
#include "model/IPowerMeter.h"
#include "model/RangeSettings.h"
#include "model/Segment.h"
#include "model/SynthRecords.h"
#include "model/SystemTerms.h"

class ISynthPlan;
class TCustomIniFile;

class TRange : public TFContainer {
 public:
  // An event handler; the sender is the channel, except for OnRedraw (the scanner).
  using TEvent = std::function<void(TFObject* sender)>;

  static constexpr int MaxPoints = 16001;
  // The SCPI number of a refused export of data not measured yet.
  static constexpr int kStaleDataError = -230;
  // Raises of the planning tolerance before a frequency is given up.
  static constexpr int MaxToleranceRaises = 200;

  enum SweepType { Lin = 0, Log = 1, Grid = 3, Segm = 4 };

  // Builds the default channel of the connected model and its point list.
  explicit TRange(TFObject* owner);
  ~TRange() override;

  // ---- Points --------------------------------------------------------------------------------
  TFPoint* GetPoint(int i) const { return static_cast<TFPoint*>(Items[static_cast<size_t>(i)]); }
  double GetPointFrequency(int i) const { return GetPoint(i)->Frequency; }
  int32_t GetPointIFBW(int i) const { return GetPoint(i)->IFBW; }
  TComplex GetPointData(int port, int i) const { return GetPoint(i)->Data[port]; }
  TComplex GetPointRawLevel(int receiver, int i) const { return GetPoint(i)->RawLevel[receiver]; }
  TComplex GetPointRefLevel(int i) const { return GetPoint(i)->RefLevel; }
  double GetPointPowerReading(int i) const { return GetPoint(i)->PowerReading; }
  // Running averages of point i (see TFPoint::Average) with this channel's averaging state.
  TComplex AverageRawLevel(int receiver, int i, const TComplex& value);
  TComplex AverageData(int port, int i, const TComplex& value);
  TComplex AverageRefLevel(int i, const TComplex& value);

  // ---- Device limits, read from the connected model at every use ------------------------------
  int GetModelRow() const;
  bool IsDemoMode() const;
  // The synthesizer plan of the connected model row, or null.
  ISynthPlan* GetSynthPlan() const;
  double GetDeviceMinFrequency() const;
  double GetDeviceMaxFrequency() const;
  double GetDeviceFreqResolution() const;
  double GetDeviceIF() const;
  double GetDeviceMinPower() const { return 0.0; }
  double GetDeviceMaxPower() const { return 0.0; }
  double GetDeviceFixedPower() const { return 0.0; }

  // ---- Reporting -------------------------------------------------------------------------------
  // After a settings change: sweep time 0, optional rebuild, OnChange (with ChangeNotify, while
  // Changing is set), then OnSettingsChange.
  void Changed(bool rebuild);
  // After a setter that updated the points itself: averaging restarts, OnChange (with
  // ChangeNotify, while Changing is set), then OnSettingsChange.
  void ReportDirect();

  // ---- Frequency ---------------------------------------------------------------------------------
  // What the start, stop (second), centre or span (center and second) setter takes without a
  // clamp, in MHz: a keypad's row range. While the sweep has a span, a start, stop or centre the
  // setter would turn into none (a start above the stop moves the stop onto it; a centre at the
  // band's edge) lies outside it: a span gone takes the gate, a distance format and its markers
  // with it.
  std::pair<double, double> StimEntryRange(bool second, bool center) const;
  // The values strictly between the two that the same setter would move (a span narrower than the
  // points take becomes the narrowest; a start or stop nearer the other end than that makes the
  // span none): (0, 0) where there are none.
  std::pair<double, double> StimEntryGap(bool second, bool center) const;
  // The port impedance SetZConversionValue takes without a clamp, in Ohm.
  static constexpr double MinZConversion = 0.001;
  static constexpr double MaxZConversion = 10000.0;
  void SetStartFrequency(double f);
  void SetStopFrequency(double f);
  void SetCenterFrequency(double c);
  void SetSpan(double s);
  double GetCenterFrequency() const { return (MinFrequency + MaxFrequency) / 2; }
  double GetSpan() const { return MaxFrequency - MinFrequency; }
  void SetFreqCenterPriority(bool flag);
  void SetFixedFrequency(double f);

  // ---- Power --------------------------------------------------------------------------------------
  // The value held, given again, changes nothing; another is rounded, limited (and replaced in
  // demonstration mode) and then compared with the value held.
  // The steps the power settings are rounded to: the power, the slope and the power sweep's ends
  // and centre to PowerStep, its span to PowerSpanStep (dB).
  static constexpr double PowerStep = TSegment::PowerStep;
  static constexpr double PowerSpanStep = 0.1;
  void SetOutputPower(double p);
  void SetPowerSlope(double s);
  void SetPowerSweepStart(double p);
  void SetPowerSweepStop(double p);
  void SetPowerSweepCenter(double c);
  void SetPowerSweepSpan(double w);
  double GetPowerSweepCenter() const { return (MinPower + MaxPower) / 2; }
  double GetPowerSweepSpan() const { return MaxPower - MinPower; }

  // ---- Other sweep settings -------------------------------------------------------------------
  // What SetPointCount takes without a clamp: 2 up to MaxPoints, or up to the count whose step
  // the span still gives at the device's resolution.
  std::pair<int, int> PointCountRange() const;
  void SetPointCount(int n);
  // Any code is stored as given; codes other than 0, 1, 3, 4 sweep like LIN.
  void SetSweepType(int code);
  // "LIN", "LOG", "SEGM" (any case, the whole keyword, longer forms allowed); anything else raises
  // EAbort "Invalid sweep type specifier" (206) and changes nothing.
  void SetSweepTypeText(const std::string& text);
  std::string GetSweepTypeText() const;
  void SetIFBW(int32_t v);
  // The delay held, given again, changes nothing; another is rounded to DelayStep (ms) and limited.
  static constexpr double DelayStep = TSegment::DelayStep;
  void SetDelay(double d);
  // The measurement delay of point i: the delay of the segment the point was built from in a
  // segment sweep with per-segment delays, else CommonDelay.
  double GetPointDelay(int i) const;

  // ---- Averaging and notification ---------------------------------------------------------
  void SetAverageEnabled(bool flag);
  // The factors SetAverageFactor takes without a clamp.
  static constexpr int MinAverageFactor = 1;
  static constexpr int MaxAverageFactor = 999;
  void SetAverageFactor(int n);
  void SetAverageCount(int n);
  void SetChangeNotify(bool flag);

  // ---- Accessors ----------------------------------------------------------------------------------
  double GetOffsetValue(int i) const { return FOMOffset[i]; }
  int32_t GetOffsetMultiplier(int i) const { return FOMMultiplier[i]; }
  int32_t GetOffsetDivider(int i) const { return FOMDivider[i]; }
  double GetFOMAdjValue(int i) const { return FOMAdjValue[i]; }
  // A switch whose network is empty (its file missing or refused) reads off: it corrects
  // nothing. The switch itself stays for the next save, so the file counts again once it is back.
  bool GetDeembeddingEnabled(int p) const { return DeembEnabled[p] && DeembNetwork[p].HoldsData(); }
  std::string GetDeembeddingFile(int p) const { return DeembFile[p]; }
  bool GetEmbeddingEnabled(int p) const { return EmbEnabled[p] && EmbNetwork[p].HoldsData(); }
  std::string GetEmbeddingFile(int p) const { return EmbFile[p]; }
  int GetSynthBoundaryCount() const { return static_cast<int>(SynthGaps.size()); }
  int GetSynthBoundaryPoint(int i) const { return SynthGaps[static_cast<size_t>(i)]; }

  // ---- Segment table -------------------------------------------------------------------------
  TSegment DefaultSegment() const { return TSegment::Default(GetDeviceMinFrequency()); }
  int GetSegmentCount() const { return static_cast<int>(Segments.size()); }
  TSegment GetSegment(int i) const { return Seg(i); }
  double GetSegmentStart(int i) const { return Seg(i).Start; }
  double GetSegmentStop(int i) const { return Seg(i).Stop; }
  double GetSegmentCenter(int i) const { return (Seg(i).Start + Seg(i).Stop) / 2; }
  double GetSegmentSpan(int i) const { return Seg(i).Stop - Seg(i).Start; }
  int32_t GetSegmentPoints(int i) const { return Seg(i).Points; }
  int32_t GetSegmentIFBW(int i) const { return Seg(i).IFBW; }
  double GetSegmentDelay(int i) const { return Seg(i).Delay; }
  double GetSegmentPower(int i) const { return Seg(i).Power; }
  int GetTotalSegmentPoints() const;
  double GetSegmentLowerLimit(int i) const;
  // What the segment's start, stop (second), centre or span (center and second) setter takes
  // without a clamp, in MHz: a keypad's cell range.
  std::pair<double, double> SegmentEntryRange(int i, bool second, bool center) const;
  double GetSegmentUpperLimit(int i) const;
  int GetSegmentMinPoints(int i) const;
  int GetSegmentMaxPoints(int i) const;

  void SetSegmentStart(int i, double f);
  void SetSegmentStop(int i, double f);
  void SetSegmentCenter(int i, double c);
  void SetSegmentSpan(int i, double s);
  void SetSegmentPoints(int i, int n);
  // The value a segment holds, given again, changes nothing (also one the setter would snap or
  // limit to another).
  void SetSegmentIFBW(int i, int32_t v);
  void SetSegmentDelay(int i, double d);
  void SetSegmentPower(int i, double p);
  void SetSegmentListIFBW(bool flag);
  void SetSegmentListPower(bool flag);
  void SetSegmentListDelay(bool flag);
  bool InsertSegment(int i);
  void DeleteSegment(int i);

  // Writes the table, the three list flags and SegmentCenterPriority to a UTF-16 ini file
  // (section "SegmentSweepData"). The old file is replaced only when the write succeeds; a
  // failure raises EAbort naming the file.
  void SaveSegmentTable(const std::string& fileName);
  // Reads what SaveSegmentTable writes (a missing file reads as one default segment) and rebuilds.
  // A file that cannot be read, that is cut short (a key of a counted segment missing), holds a
  // value that is no number, or whose table breaks SegmentTableProblem's rules raises EAbort
  // naming the first bad segment and leaves the channel unchanged.
  void LoadSegmentTable(const std::string& fileName);
  // Why a table breaks the rules the editing operations keep, naming the first bad segment
  // (counted from 1): finite values; each segment within the device band, its start not above
  // its stop and not below the stop of the segment before; at least one point, and one only in
  // a zero-span segment of a table of several; at most 16001 points in all. Empty when it keeps
  // them.
  TReason SegmentTableProblem(const TSegments& table) const;

  // ---- Stimulus snapshot -------------------------------------------------------------------------
  void GetSettings(TRangeSettings& settings, TSegments& segments) const;
  // Takes the record as it stands (points limited to 2 ... 16001), replaces the segment table,
  // rebuilds and reports. Records from files go through SanitizeRangeSettings first.
  void ApplySettings(TSegments segments, TRangeSettings settings);
  // True when the channel would sweep the same stimulus as the record and table.
  bool IsSameSettings(const TSegments& segments, const TRangeSettings& settings) const;
  // Copies every stimulus and correction setting of another channel and reloads the fixture
  // networks from the copied file names.
  void CopySettingsFrom(const TRange& other, bool rebuild);

  // ---- Point list --------------------------------------------------------------------------------
  // Replaces the points by the list that the sweep definition asks for. Fires no event.
  virtual void RebuildPoints();
  // Frequency of point i of a LIN, LOG or grid sweep, limited to the device band.
  double GetSweepPointFrequency(int i) const;

  // ---- Frequency offset mode -------------------------------------------------------------------
  // What the offset setters take without a clamp: an offset within the device's highest
  // frequency either way (MHz), a multiplier and a divider within these.
  std::pair<double, double> OffsetValueRange() const;
  static constexpr int MinOffsetMultiplier = -1000;
  static constexpr int MaxOffsetMultiplier = 1000;
  static constexpr int MinOffsetDivider = 1;
  static constexpr int MaxOffsetDivider = 1000;
  // The step the offset and its adjustment are rounded to: 1 Hz, in MHz.
  static constexpr double OffsetStep = 1e-6;
  void SetOffsetValue(int i, double x);
  void SetOffsetMultiplier(int i, int m);
  void SetOffsetDivider(int i, int d);
  void SetOffsetAdjustValue(int i, double x);
  void SetOffsetModeEnabled(bool on);
  // Side i's frequency for point frequency f: f with the mode off, else M x f / D + O limited
  // to the device band.
  double GetPortFrequency(int i, double f) const;
  double GetAdjustOffset(int i) const;
  // The point frequency whose side-i frequency is x (the inverse of GetPortFrequency).
  double GetPointFromPortFrequency(int i, double x) const;
  // Plans both synthesizers for point frequency f within tolerance t.
  bool PlanPointSynth(double f, double t, double& planned, TPointSynthSettings& settings);
  // Called at the end of a complete sweep: true while an adjustment run is in progress (the
  // sweep engine then leaves its own sequencing alone); runs the automatic adjustment when its
  // period has passed.
  bool CheckOffsetAutoAdjust();
  // Period of the automatic adjustment, ms, for the period code.
  static int64_t OffsetAdjustPeriodMs(int code);
  // Replaces the points by the 33 search points around x. False, with no points left, when a
  // search point cannot be planned (only the 5.4 GHz model has a search plan).
  bool BuildOffsetSearchPoints(double x);
  bool PlanSearchPoint(double x, double d, double t, double& frequency, TPointSynthSettings& settings);
  // Index of the highest level of receiver r (first of equals); 0 for an empty list.
  int FindPeakIndex(int receiver) const;
  // Frequency of the peak of the measuring receiver; the centre frequency for an empty list.
  double GetPeakPointFrequency() const;
  // Vertex of a parabola fitted (in dB over frequency) to up to 33 points around the peak of
  // the measuring receiver, limited to the fitted points; the peak point's own frequency when
  // the fit has no maximum.
  double FindPeakFrequency() const;
  // Index i of the interval [point i, point i + 1] that holds x; 0 for lists under 2 points;
  // -1 for sweep types other than 0, 1, 3, 4.
  int FindPointIndex(double x) const;

  // ---- Fixture and impedance switches ---------------------------------------------------------
  void SetZConversionEnabled(bool flag);
  double GetZConversionValue(int i) const { return ZConvValue[i]; }
  void SetZConversionValue(int i, double z);
  void SetDeembeddingEnabled(int p, bool flag);
  void SetEmbeddingEnabled(int p, bool flag);
  bool IsDeembeddingActive() const { return DeembActive == 1; }
  bool IsEmbeddingActive() const { return EmbActive == 1; }

  // ---- Measured-point path ------------------------------------------------------------------
  // Called by the sweep engine for every point reply, in this order. Indices outside the point
  // list are ignored.
  // Stores the magnitudes of the three receiver readings as running averages.
  void StoreRawLevels(int i, const TComplex& r0, const TComplex& r1, const TComplex& r2);
  // The same from the magnitudes themselves, for a caller that has them already (the sweep
  // engine takes them once per reply).
  void StoreRawMagnitudes(int i, double m0, double m1, double m2);
  // Applies the user calibration to the two ratios (reflection x, transmission y), then stores
  // them as running averages into the data of ports 0 and 1.
  void StorePointData(int i, TComplex x, TComplex y);
  // Port extension, impedance conversion, de-embedding and embedding of the stored data, the
  // sweep timing, the missing-point check of service mode, then OnPointData (not while Changing).
  void ProcessPoint(int i);
  // What ProcessPoint does after the corrections: the sweep timing, the missing-point check and
  // OnPointData, for a point whose data are final already.
  void FinishPoint(int i);
  // The end of a sweep: OnSweepDone; true when the averaged sweep is complete.
  bool EndSweep();
  // A pass of the sweep engine over the points starts. Its stores average each point in with
  // the weight of the passes before it, so a pass that ends short and is measured again would
  // count the points it reached twice: when the previous pass was never closed, the averages
  // are put back to where they stood at its start; otherwise they are kept for that.
  void BeginAveragePass();
  // The pass came through whole: its averages stand.
  void CloseAveragePass() { AveragePassOpen = false; }
  // Point stores without events; i within the point list, port 0 or 1.
  // Every store marks the point measured, as the point path does.
  void SetPointRawLevel(int port, int i, const TComplex& value) {
    GetPoint(i)->RawLevel[port] = value;
    GetPoint(i)->Measured = true;
  }
  void SetPointData(int port, int i, const TComplex& value) {
    TFPoint* point = GetPoint(i);
    point->Data[port] = value;
    point->Measured = true;
  }
  void SetPointRefLevel(int i, const TComplex& value) {
    GetPoint(i)->RefLevel = value;
    GetPoint(i)->Measured = true;
  }
  void SetPointPowerReading(int i, double dBm) {
    GetPoint(i)->PowerReading = dBm;
    GetPoint(i)->Measured = true;
    GetPoint(i)->PowerRead = true;
  }
  // The one-port correction of x and the enhanced-response correction of y with the terms of
  // CalTable at point i (reflection port a, transmission port b; a negative port is left alone).
  // Nothing happens without a table, with the user correction disabled in the calibration
  // module, or while the table was built for another point count.
  void ApplyUserCorrection(int i, int a, TComplex& x, int b, TComplex& y) const;
  // Replaces CalTable by the table's terms interpolated at every point (none: uncorrected).
  // True when the terms at the points differ from those attached before (or one of the two
  // is none): data stored under the old ones may be stale (NoteCorrections).
  bool AttachCalibration(const TCalRange* table);
  const TCalRange* GetCalTable() const { return CalTable.get(); }
  // Off: the point path leaves the user correction out (calibration runs). A change makes
  // what was stored under the other setting stale.
  void SetPointCorrection(bool flag);
  // What the point path applies when it stores a point, beside the stimulus and the channel's
  // own settings (whose setters see to their data themselves): the user correction (on here, a
  // table attached for these points and not switched off in the calibration module, with its
  // terms), the factory correction (its switch and the table in force, which the power level
  // picks), the power level, and the impedance conversion as the reference impedance decides
  // it (ZConvActive is decided again here). Compared with what the stored data were made under:
  // when they differ, and termsChanged tells a new table in force counts too, the data are
  // stale: DiscardMeasurements, unless keepData (a state being loaded: the points hold what its
  // file holds, made under the settings it sets). Either way the present ones are noted as
  // those of the data. Points of a recalled file are stale as well once the channel's data no
  // longer stand at the impedance the recall moved them to (RecalledDataMoved), with the
  // conversion off too. Whoever changes one of them calls this for every channel.
  void NoteCorrections(bool termsChanged, bool keepData = false);
  // ZConvActive as the present settings and reference impedance decide it, or the given one.
  int32_t DecideZConversion() const;
  int32_t DecideZConversion(double referenceOhm) const;
  // Loaded points were stored under the reference impedance ohm (that in force when their state
  // was saved), with the settings the state set; the next NoteCorrections compares it with the
  // one in force, also while the state loads. Not a positive number: unknown, never the one in
  // force.
  void NoteLoadedReference(double ohm);
  // Some point holds data of a recalled Touchstone file (TFPoint::Recalled) while the channel's
  // data no longer stand at RecalledReference, where the recall moved them.
  bool RecalledDataMoved() const;
  // Some point holds data of a recalled Touchstone file.
  bool HoldsRecalledPoints() const;
  // The loaded points hold a recalled file's data, moved where the channel's data stood under
  // the reference impedance ohm (that in force when their state was saved) with the settings
  // the state set; not a positive number: unknown, so never where they stand now.
  void NoteLoadedRecall(double ohm);
  // DataReferenceOhm of both ports at the last recall of a Touchstone file into the channel.
  std::array<double, 2> RecalledReference{0, 0};
  // Every writer that marks a point Recalled sets this first; false means no point is marked,
  // so the look at the corrections (many times per state load) need not walk every point.
  mutable bool MayHoldRecalledPoints = false;
  // The points' data were made under settings the point path no longer applies: every point
  // goes back to what a new point holds (not measured; the average starts again) and OnResweep
  // asks for a sweep (which the window starts while the channel notifies), as a change of the
  // stimulus asks for one. Nothing happens while no point holds data.
  void DiscardMeasurements();
  // How often DiscardMeasurements cleared points that held data.
  uint32_t DiscardCount = 0;
  // Points were cleared as stale and no pass has ended over the channel since: the sweep their
  // clearing asked for is still owed. A clearing while no instrument is connected (a state loaded
  // at the start, a setting changed with the instrument away) asks for a sweep nobody can run,
  // and the connection pays it, also in hold mode.
  bool SweepOwed = false;
  // Power-meter mode: one point per pass while the external sensor is read.
  void SetPowerMeterMode(bool on);
  // The step of the mode's point: the sensor is asked to read at the point's frequency, and
  // done(ok, level) comes once the reading has ended (at once without a meter). False, with
  // nothing asked, while the point lies past the channel's points. The range is not held: the
  // caller hands the result to TakePowerMeterReading only while the range is still its own.
  bool StartPowerMeterReading(IPowerMeter::TReadingDone done) const;
  // Stores a reading of the mode's point and moves on to the next point; endOfSweep is set at
  // the last point, and when the reading failed with the meter not ready (or gone). A failed
  // reading of a ready meter leaves the point to be read again.
  void TakePowerMeterReading(bool ok, double reading, bool& endOfSweep);
  void NotifySweepEvent();
  // Service mode: notes that point i arrived; fires OnPointsMissing at the last point when one
  // of the sweep did not.
  void MarkPointReceived(int i);

  // ---- Port extension ----------------------------------------------------------------------
  // A delay or loss beyond these makes every corrected point non-finite (the phase of a 1e300 s
  // delay overflows, 1e300 dB has no power of ten); the setters take them, but neither a client
  // (222) nor a keypad may put them. One second is 300,000 km of line; 1000 dB is far beyond any
  // measurable loss.
  static constexpr double MaxExtensionDelay = 1.0;    // seconds, either sign
  static constexpr double MaxExtensionLoss = 1000.0;  // dB, either sign
  void SetPortExtensionsEnabled(bool flag);
  // Index other than 0 or 1: EAbort "Execution error" (200).
  double GetPortExtension(int i) const;
  void SetPortExtension(int i, double seconds);
  bool GetExtLoss1Enabled() const { return ExtLoss1Enabled; }
  void SetExtLoss1Enabled(bool flag);
  double GetExtLoss1() const { return ExtLoss1; }
  void SetExtLoss1(double dB);
  double GetExtFreq1() const { return ExtFreq1; }
  void SetExtFreq1(double MHz);
  bool GetExtLoss2Enabled() const { return ExtLoss2Enabled; }
  void SetExtLoss2Enabled(bool flag);
  double GetExtLoss2() const { return ExtLoss2; }
  void SetExtLoss2(double dB);
  double GetExtFreq2() const { return ExtFreq2; }
  void SetExtFreq2(double MHz);
  double GetExtLossAtDC() const { return ExtLossAtDC; }
  void SetExtLossAtDC(double dB);
  // Corrects the data of ports p and q at point i (the point path passes p = q = 0).
  void ApplyPortExtension(int p, int q, int i);
  bool HasExtensionLoss() const;
  // The gain that undoes the line loss at point i; false when no loss is set.
  bool GetPortExtensionLoss(int i, double& factor) const;
  bool IsPortExtensionActive() const;

  // ---- Impedance conversion and fixtures ---------------------------------------------------
  // Reads a two-port Touchstone file into port p's network (a bare name is looked up in the
  // fixture folder) and reports the change. A file that gives no usable network (missing, not
  // a regular file, unreadable, fewer than two frequencies) raises EAbort naming the file and
  // changes nothing; an empty name clears the port's network, switch and file name.
  void LoadDeembeddingFile(int p, const std::string& fileName);
  void LoadEmbeddingFile(int p, const std::string& fileName);
  // Port p's network at the channel's points, built on first use; none while the network holds
  // fewer than two frequencies.
  TFixtRange* GetDeembeddingTable(int p);
  TFixtRange* GetEmbeddingTable(int p);
  void DeleteDeembeddingTable(int p) { DeembTable[p].reset(); }
  void DeleteEmbeddingTable(int p) { EmbTable[p].reset(); }
  void DeleteFixtureTables();
  void ApplyZConversion(int i);
  void ApplyDeembedding(int i);
  void ApplyEmbedding(int i);

  // ---- State section, point data and Touchstone files -------------------------------------
  // True when a point holds no data of the current point list: a sweep has not reached it since
  // the stimulus, or a correction the point path applies, changed (or a state loaded it as a
  // point never measured). An earlier sweep of the same list counts.
  bool HoldsUnmeasuredPoints() const;
  // Refuses to write trace data that holds such points: EAbort -230 "Data corrupt or stale"
  // (in English for a client, in the user's language for the screen). Every export of measured
  // data checks here before it writes anything.
  void RequireMeasuredData() const;
  // Writes the channel's 53 state keys into the section, in their fixed order; other keys of
  // the section stay.
  void SaveState(TCustomIniFile& ini, const std::string& section) const;
  // Reads them back (missing or unreadable values take the defaults of a new channel; values
  // are limited to what the setters allow, except "AverageFactor", taken as read), reloads the
  // four fixture networks from the stored file names, then applies the stimulus and rebuilds.
  void LoadState(const TCustomIniFile& ini, const std::string& section);
  // The longest fixture file name a state section may hold: a longer one is no path the system
  // could open, and no version of the program wrote one.
  static constexpr size_t MaxFileNameBytes = 4096;
  // Raises EAbort naming the key and the section when the section holds a fixture file name
  // longer than that, or one whose path (see GetFixtureFilePath) the system could not open: a
  // part longer than a file name may be (NAME_MAX) or a whole longer than a path may be
  // (PATH_MAX). A state that names one is damaged, and refused before anything of it is
  // applied, as a kit with such a standard is.
  static void CheckFileNames(const TCustomIniFile& ini, const std::string& section);
  // 32 bytes per point, little-endian float32: data of port 0 (re, im), of port 1 (re, im),
  // magnitudes of raw levels 0 and 1 and of the reference level, the power reading (dBm).
  static constexpr size_t PointDataRecordSize = 32;
  // Replaces stream by one record per point. A point without data (not measured, or outside
  // a recalled file's span, whatever value it shows) is written as what a new point holds (data
  // of both ports (1e-10, 0)): the placeholder record.
  void SavePointData(std::vector<uint8_t>& stream) const;
  // Takes the records when the stream holds exactly one per point (a partial record at the end
  // is ignored), storing them without averaging or correction and firing OnPointData per
  // point; a value that is not finite reads as 0. A record whose data of both ports are the
  // placeholder's (as a pass that stopped short leaves them, in every version of the file)
  // makes its point a new one, not measured. False, leaving the points as they were, when
  // the count differs.
  bool LoadPointData(const std::vector<uint8_t>& stream);
  // Puts the S11 and S21 of a Touchstone file (".s1p" in any case: one-port as S11; anything
  // else two-port; a bare name in the fixture folder, no extension ".s2p") into the data of
  // ports 0 and 1 of every point, then finishes each point as a measured one. The file holds
  // data as the channel shows them: the port extension and fixture corrections are not applied
  // again, and the values are moved from the file's reference impedance to DataReferenceOhm.
  // False, leaving the points as they were, when the file yields fewer than two frequencies.
  bool LoadTouchstoneData(const std::string& fileName);
  // Writes the corrected points as a Touchstone file: touchType 1 all four parameters (S11 and
  // S21 measured, S12 and S22 zero), any other the one given by parameter (0 S11, 1 S21, 2 S12,
  // 3 S22); format 0 RI, 1 MA, 2 DB. UTF-8 text, CR LF line ends. The file is replaced only once
  // the new one is complete; a failed write raises EAbort naming the file. Points not measured
  // yet refuse the whole file (RequireMeasuredData).
  void SaveTouchstone(const std::string& fileName, int touchType, int format, int parameter) const;
  // The impedance (ohm) port's data are normalised to: its conversion impedance while the
  // conversion applies to the points, else the reference impedance. What a Touchstone store
  // names in its header, and where a recall into the channel or a memory moves a file's values.
  double DataReferenceOhm(int port) const;
  // format 0, 1, 2 -> "RI", "MA", "DB" and "Re/Im", "Mag/Ang", "dB/Ang"; other values: empty.
  static std::string TouchstoneFormatCode(int format);
  static std::string TouchstoneColumnUnits(int format);

  // ---- Fields ---------------------------------------------------------------------------------------
  int32_t NPoints = 201;
  double MinFrequency = 0.0;
  double MaxFrequency = 0.0;
  double CommonDelay = 0.0;
  int32_t CommonIFBW = 10000;
  int32_t SweepMode = Lin;
  double OutputPower = -10.0;
  double PowerSlope = 0.0;
  double MinPower = -55.0;
  double MaxPower = 3.0;
  double FixedFreq = 0.0;
  bool FOMState = false;
  double FOMOffset[2] = {0.0, 0.0};
  int32_t FOMMultiplier[2] = {1, 1};
  int32_t FOMDivider[2] = {1, 1};
  bool FOMAdjust = false;
  int32_t FOMAdjPort = 0;
  double FOMAdjValue[2] = {0.0, 0.0};
  bool FOMAutoAdjust = false;
  int32_t FOMAdjPeriod = 2;
  // Steady milliseconds (platform::Clock) at which the current adjustment period began.
  int64_t AdjustTime = 0;
  TSegments Segments;
  bool ZConvEnabled = false;
  double ZConvValue[2] = {50.0, 50.0};
  int32_t ZConvActive = 0;
  bool DeembEnabled[2] = {false, false};
  std::string DeembFile[2];
  TFixtParam DeembNetwork[2];
  int32_t DeembActive = 0;
  bool EmbEnabled[2] = {false, false};
  std::string EmbFile[2];
  TFixtParam EmbNetwork[2];
  int32_t EmbActive = 0;
  bool AverageEnabled = false;
  int32_t AverageCount = 0;
  int32_t AverageFactor = 10;
  bool PortExtensionsEnabled = false;
  double Extension[2] = {0.0, 0.0};
  bool ExtLoss1Enabled = false;
  double ExtLoss1 = 0.0;
  double ExtFreq1 = 1000.0;
  bool ExtLoss2Enabled = false;
  double ExtLoss2 = 0.0;
  double ExtFreq2 = 1000.0;
  double ExtLossAtDC = 0.0;
  bool FreqCenterPriority = false;
  bool PowerCenterPriority = false;
  bool SegmentCenterPriority = false;
  bool SegmentListIFBW = false;
  bool SegmentListPower = false;
  bool SegmentListDelay = false;
  bool PowerMeterMode = false;
  bool PowerMeterStepping = false;
  int32_t PowerMeterPoint = 0;
  bool ChangeNotify = false;
  bool Changing = false;

  // Holds back the rebuild and reports of segment edits while open: each setter still stores and
  // clamps as always, and the rebuild, OnChange and OnSettingsChange run once when the outermost
  // batch ends (also when an edit throws), so a whole table applied record by record costs one
  // rebuild instead of one per setter.
  class TSegmentEditBatch {
   public:
    explicit TSegmentEditBatch(TRange& range);
    ~TSegmentEditBatch() noexcept(false);
    TSegmentEditBatch(const TSegmentEditBatch&) = delete;
    TSegmentEditBatch& operator=(const TSegmentEditBatch&) = delete;

   private:
    TRange& range_;
    int unwinding_;
  };
  bool PointCorrection = true;
  // What the point path applied when the points' data were stored (NoteCorrections keeps it).
  struct TStoreConditions {
    bool UserCorrected = false;
    bool FactoryCorrected = true;
    std::pair<uint64_t, uint64_t> FactoryTable{0, 0};
    bool LowPower = false;
    int32_t ZConversion = 0;
    double ReferenceImpedance = 0;  // while the conversion is active, else 0
    std::array<double, 2> FixtureReference{0, 0};  // each port's networks' while one is active, else 0
    bool operator==(const TStoreConditions&) const = default;
  };
  TStoreConditions DataConditions;
  // Index of the last created point before each run of frequencies that could not be planned.
  std::vector<int32_t> SynthGaps;
  int32_t LastPointIndex = 0;
  double SweepStartTime = 0.0;
  double SweepTime = 0.0;
  // Which points of the current sweep arrived (service mode only).
  std::vector<bool> ReceivedPoints;
  // The attached user calibration, one entry per point of the list it was built for.
  std::unique_ptr<TCalRange> CalTable;
  // The system calibration's terms at the channel's points, kept by the calibration module's
  // system correction; dropped by the rebuild and checked against each point it serves.
  TSystemTerms SystemTerms;
  // Fixture networks at the channel's points, per port; built on demand, deleted by the rebuild.
  std::unique_ptr<TFixtRange> DeembTable[2];
  std::unique_ptr<TFixtRange> EmbTable[2];

  TEvent OnChange;
  TEvent OnResweep;
  TEvent OnSettingsChange;
  TEvent OnPointData;
  TEvent OnSweepDone;
  TEvent OnPointsMissing;
  TEvent OnRedraw;

 protected:
  // Calls a handler when one is installed (through a copy, so a handler may replace itself).
  void Fire(const TEvent& event);

 private:
  // The running averages of a point at the start of the open pass.
  struct TPassAverages {
    TComplex RawLevel[2];
    TComplex Data[2];
    TComplex RefLevel;
  };
  std::vector<TPassAverages> PassAverages;
  int32_t PassAverageCount = -1;  // the averaging count they were kept at; -1: none kept
  bool AveragePassOpen = false;

  // Sets Changing for its lifetime when on, putting back the previous value at the end, so a
  // handler that throws cannot leave it set.
  class TChangingScope {
   public:
    TChangingScope(TRange& range, bool on) : range_(range), saved_(range.Changing) {
      if (on) range_.Changing = true;
    }
    ~TChangingScope() { range_.Changing = saved_; }
    TChangingScope(const TChangingScope&) = delete;
    TChangingScope& operator=(const TChangingScope&) = delete;

   private:
    TRange& range_;
    bool saved_;
  };

  const TSegment& Seg(int i) const { return Segments[static_cast<size_t>(i)]; }
  TSegment& Seg(int i) { return Segments[static_cast<size_t>(i)]; }
  // Ends a segment edit: rebuild and OnChange in a segment sweep, OnSettingsChange always.
  void SegmentChanged();
  // Open segment edit batches, and whether an edit inside them is still to be reported.
  int SegmentBatchDepth = 0;
  bool SegmentBatchDirty = false;
  // Ends a change of the impedance conversion or a fixture switch.
  void CorrectionChanged(bool rebuild);
  // Stores start and stop and reports, rebuilding when either differs (tolerance).
  void StoreFrequencies(double start, double stop);
  void StorePowerRange(double minPower, double maxPower);
  // (N - 1) x r - r / 2: a span below it is too narrow for the point count.
  double NarrowSpan() const;
  // Whether start to stop is narrower than NarrowSpan, beyond the rounding of their difference.
  bool SpanTooNarrow(double start, double stop) const;
  // Sets the points' powers from OutputPower and PowerSlope where they follow them; the data they
  // hold then are stale.
  void UpdatePointPowers();
  // Plans f, raising the tolerance by 1.1 up to MaxToleranceRaises times; direction moves the
  // frequency with the tolerance (+1 up, -1 down, 0 stays).
  bool PlanWithGrowingTolerance(double f, int direction, double& planned, TPointSynthSettings& settings);
  // A point as planned, made once the whole list is planned.
  struct TPlannedPoint {
    double Frequency;
    double Power;
    int32_t IFBW;
    int32_t SegmentIndex;
    TPointSynthSettings Settings;
  };
  // Appends the planned points to the list.
  void MakePoints(const std::vector<TPlannedPoint>& planned);
  void BuildSegmentPoints();
  void BuildSweepPoints();
  // What a LIN or LOG list is planned from: the synthesizer's plan inputs and the channel's
  // settings that reach the plans. Empty when the list is not to be kept.
  std::vector<double> SweepPlanInputs() const;
  // The last LIN or LOG list planned and its inputs: a rebuild from the same inputs (a state
  // load that brings the stimulus the channel has, a correction switch) takes the list
  // instead of planning every point again.
  struct TKeptPlan {
    const ISynthPlan* Plan = nullptr;
    std::vector<double> Inputs;
    std::vector<TPlannedPoint> Points;
    std::vector<int32_t> Gaps;
  };
  TKeptPlan KeptPlan;
  void ReloadFixtureNetworks();
  // The fixture networks read from files are moved to where the data they are applied to stand
  // (FixtureTargetOhm of their port, as a load of their files under it would move them); true
  // when one was, and its table is gone. ZConvActive is decided before.
  bool MoveFixtureNetworks();
  // Where a port's data stand when its fixture networks meet them: the port's conversion
  // impedance while the conversion is active (it runs before them), else the reference impedance.
  double FixtureTargetOhm(int port) const;
  // FixtureTargetOhm of both ports while a fixture network is active, else zeros.
  std::array<double, 2> FixtureReferences() const;
  // DeembActive and EmbActive as the switches and networks decide them.
  void DecideFixtures();
  void LoadFixtureFile(int p, const std::string& fileName, TFixtParam* networks, bool* enabled,
                       std::string* files, std::unique_ptr<TFixtRange>* tables);
  TFixtRange* FixtureTable(int p, TFixtParam* networks, std::unique_ptr<TFixtRange>* tables);
  // The port extension's loss law (loss at f = dc + (l - dc) (f / f0)^n), worked out again only
  // when a loss setting differs from the one it was made from.
  struct TLossLaw {
    double dc = 0, loss1 = 0, freq1 = 0, loss2 = 0, freq2 = 0;
    bool on1 = false, on2 = false, valid = false;
    bool hasLoss = false, dependsOnFrequency = false;
    double n = 0, l = 0, f0 = 1;
    uint64_t generation = 0;  // counts the laws worked out
  };
  const TLossLaw& LossLaw() const;
  mutable TLossLaw lossLaw_;
  // The port extension of port 0 at each point, both passes in one factor, kept while the
  // delay, the loss law and the point's frequency stay what it was made for: the phase and
  // loss laws need transcendental functions that would otherwise run at every point of every
  // sweep.
  struct TExtensionFactor {
    double frequency = 0;
    TComplex factor{};
  };
  std::vector<TExtensionFactor> extensionFactors_;
  double extensionFactorsDelay_ = 0;
  uint64_t extensionFactorsLaw_ = 0;
  TComplex ExtensionFactor(int i, const TLossLaw& law);
  // The real factors of the impedance conversion, kept while the three impedances stay.
  struct TZConversionFactors {
    double z0 = 0, z1 = 0, z2 = 0;
    double g1 = 0, g2 = 0, scale11 = 0, scale21 = 0;
  };
  TZConversionFactors zConversion_;
};
