// A typed value the row of a settings or service window cannot take is refused in its keypad,
// by real keys on a real X server: the keypad stays with a message naming the bound, nothing is
// set. Windows are reached from the soft keys, as a user reaches them; values the test starts
// from are put into the model before the window opens.
//
// The keypad callers of the settings and service windows and what each row's setter takes:
//
//  caller                          | row                                | range, beside the setter
//  --------------------------------+------------------------------------+-------------------------------------
//  TAveragingFrm::pnValueMouseDown | Average: Averaging Factor          | TRange::Min/MaxAverageFactor
//                                  | Average: Smoothing Aperture        | TMeasurement::Min/MaxSmoothingAperture
//  TDisplayFrm::pnValueMouseDown   | System, Display: Font Size         | TViewProperties::kMin/kMaxFontSize
//                                  | System, Display: Line Width        | TViewProperties::kMin/kMaxLineWidth
//  TFreqOffsetFrm::BindNumber      | Service, Frequency Offset: Offset  | TRange::OffsetValueRange
//                                  | Multiplier, Divider (Tx, Rx)       | TRange::Min/MaxOffsetMultiplier, ..Divider
//  TSystemCalFrm rows              | Service, System Calibration:       | 0..TCalibratorModule::MaxSerialNumber,
//                                  | Serial No, Hardware Rev.           | TCalibratorModule::Min/MaxHardwareRevision
//  TPowerMeterFrm (GPIB rows)      | Service, Power Meter: GPIB Address | 0..TPowerMeter::MaxGpibAddress,
//                                  | GPIB Board                         | 0..TPowerMeter::MaxGpibBoard
//  TSynthesizerFrm::OpenBitKeypad  | Service, Synthesizer: a bit        | 0..1
//  PointsMore (Points pick list)   | Stimulus, Points, More...          | TRange::PointCountRange
//
// Rows whose setters take any finite number and so need no range: the cal kit editor's standard
// values (TCalKitFrm cells) and the cable list's Frequency cell.
//
// Rows whose setters round a value to a step, which the keypad refuses a value off:
//
//  caller                          | row                                | step, beside the setter
//  --------------------------------+------------------------------------+-------------------------------------
//  TSegmentListFrm cells           | Stimulus, Segment Table: Delay     | TSegment::DelayStep (0.005 ms)
//  TFreqOffsetFrm::BindNumber      | Service, Frequency Offset: Offset  | TRange::OffsetStep (1 Hz)
//
// The other setters that round to a step (the output power, its slope, the power sweep, the
// common delay, a segment's power, the offset's adjustment, the time-domain window's beta) have
// no keypad row: only clients and states reach them, and they keep their rounding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/CalibratorModule.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "instrument/PowerMeter.h"
#include "instrument/SynthesizerTV30.h"
#include "model/Range.h"
#include "shell/MainFrm.h"
#include "shell/ProgramStart.h"
#include "tests/dialogs/RealKeysRig.h"
#include "tests/dialogs/TypedValuesWalk.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

namespace typedservice {

using namespace realkeysrig;
using namespace typedwalk;

TRange& Channel() { return *MainFrm->GetActiveChannel(); }

// The state every round starts from: a linear sweep from 100 MHz to 3 GHz, averaging by 10, a
// smoothing aperture of 1 %, the chart font at 9 and lines 1 wide, the offset mode's multipliers
// and dividers 1 and its offsets 1.5 GHz, the GPIB power meter at address 7 on board 0, the
// serial number 1234 and the hardware revision as it is.
void Settings() {
  TRange& ch = Channel();
  ch.SetSweepType(TRange::Lin);
  ch.SetFreqCenterPriority(false);
  ch.SetStopFrequency(3000);
  ch.SetStartFrequency(100);
  ch.SetPointCount(201);
  ch.SetAverageFactor(10);
  ActiveTrace().SetSmoothingAperture(1);
  ViewProperties->SetFontSize(9);
  ViewProperties->SetButtonFontSize(9);
  ViewProperties->SetDataWidth(1);
  for (int port : {0, 1}) {
    ch.SetOffsetMultiplier(port, 1);
    ch.SetOffsetDivider(port, 1);
    ch.SetOffsetValue(port, 1500);
  }
  PowerMeter->SetModel(1);
  PowerMeter->SetGpibAddress(7);
  PowerMeter->SetGpibBoard(0);
  CalibratorModule->SetSerialNumber(1234);
}

// A sweep of 10 kHz from 1000 MHz: fewer points than the most fit its steps.
void NarrowSweep() {
  Settings();
  Channel().SetStopFrequency(1000.01);
  Channel().SetStartFrequency(1000);
}

// "" while the value read is still `kept`, else what it is now.
std::function<std::string()> Kept(const char* what, std::function<double()> read, double kept) {
  return [what, read = std::move(read), kept] {
    const double now = read();
    return now == kept ? std::string() : std::string(what) + " is " + std::to_string(now);
  };
}

std::function<std::string()> FactorKept() { return Kept("the factor", [] { return Channel().AverageFactor; }, 10); }
std::function<std::string()> ApertureKept() {
  return Kept("the aperture", [] { return ActiveTrace().SmoAperture; }, 1);
}
std::function<std::string()> FontKept() {
  return Kept("the font size", [] { return double(ViewProperties->GetFontSize()); }, 9);
}
std::function<std::string()> WidthKept() {
  return Kept("the line width", [] { return ViewProperties->GetDataWidth(); }, 1);
}
std::function<std::string()> MultiplierKept() {
  return Kept("the multiplier", [] { return double(Channel().GetOffsetMultiplier(0)); }, 1);
}
std::function<std::string()> DividerKept() {
  return Kept("the divider", [] { return double(Channel().GetOffsetDivider(1)); }, 1);
}
std::function<std::string()> OffsetKept() {
  return Kept("the offset", [] { return Channel().GetOffsetValue(1); }, 1500);
}
std::function<std::string()> SerialKept() {
  return Kept("the serial number", [] { return double(CalibratorModule->SerialNumber); }, 1234);
}
std::function<std::string()> RevisionKept(int revision) {
  return Kept("the revision", [] { return double(CalibratorModule->GetHardwareRevision()); }, revision);
}
std::function<std::string()> AddressKept() {
  return Kept("the address", [] { return double(PowerMeter->GpibAddress); }, 7);
}
std::function<std::string()> BoardKept() { return Kept("the board", [] { return double(PowerMeter->GpibBoard); }, 0); }
// The synthesizer's signal words as the round began.
TSynthesizerBase::TWords gSignalWords{};
void SynthesizerWords() {
  Settings();
  SynthesizerTV30->GetSignalWords(gSignalWords);
}
std::string SignalWordsKept() {
  TSynthesizerBase::TWords now{};
  SynthesizerTV30->GetSignalWords(now);
  return now == gSignalWords ? std::string() : std::string("a signal word changed");
}

std::function<std::string()> PointsKept(double points) {
  return Kept("the point count", [] { return double(Channel().NPoints); }, points);
}

const std::vector<const char*> kAverage{"L2"};
const std::vector<const char*> kDisplay{"R5", "btDisplay"};
const std::vector<const char*> kFreqOffset{"R7", "btFreqOffset"};
const std::vector<const char*> kSystemCal{"R7", "btFactoryCal"};
const std::vector<const char*> kPowerMeter{"R7", "btPowerMeter"};
const std::vector<const char*> kPointsList{"R0", "pnPointsValue"};
const std::vector<const char*> kSynthesizer{"R7", "btSynthesizer"};

// Every keypad of the settings and service windows whose setter clamps: a value above its range
// and one below, as a user reaches it; and values at the ends of the ranges, set exactly.
TEST(TypedValuesOutsideTheRowAreRefused, SettingsAndServiceWindows) {
  int revision = 1;
  const std::vector<TRefusedCase> refused{
      {"Average, Averaging Factor at 10, 1000 typed", Settings, kAverage, "AveragingFrm",
       Row("pnAverageFactorValue"), Keys("1000"), "1000 is above the highest, 999: nothing was set", FactorKept()},
      {"Average, Averaging Factor at 10, 0 typed", Settings, kAverage, "AveragingFrm", Row("pnAverageFactorValue"),
       Keys("0"), "0 is below the lowest, 1: nothing was set", FactorKept()},
      {"Average, Smoothing Aperture at 1 %, 25 typed", Settings, kAverage, "AveragingFrm", Row("pnSmoApertureValue"),
       Keys("25"), "25 is above the highest, 20: nothing was set", ApertureKept()},
      {"Average, Smoothing Aperture at 1 %, 0.001 typed", Settings, kAverage, "AveragingFrm",
       Row("pnSmoApertureValue"), Keys("0.001"), "0.001 is below the lowest, 0.01: nothing was set", ApertureKept()},
      {"System, Display, Font Size at 9, 30 typed", Settings, kDisplay, "DisplayFrm", Row("pnFontSizeValue"),
       Keys("30"), "30 is above the highest, 24: nothing was set", FontKept()},
      {"System, Display, Font Size at 9, 5 typed", Settings, kDisplay, "DisplayFrm", Row("pnFontSizeValue"),
       Keys("5"), "5 is below the lowest, 8: nothing was set", FontKept()},
      {"System, Display, Line Width at 1, 5 typed", Settings, kDisplay, "DisplayFrm", Row("pnLineWidthValue"),
       Keys("5"), "5 is above the highest, 4: nothing was set", WidthKept()},
      {"System, Display, Line Width at 1, 0.5 typed", Settings, kDisplay, "DisplayFrm", Row("pnLineWidthValue"),
       Keys("0.5"), "0.5 is below the lowest, 1: nothing was set", WidthKept()},
      {"Service, Frequency Offset, Multiplier (Tx) at 1, 2000 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnMultTxValue"), Keys("2000"), "2000 is above the highest, 1000: nothing was set", MultiplierKept()},
      {"Service, Frequency Offset, Multiplier (Tx) at 1, -2000 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnMultTxValue"), Keys("-2000"), "-2000 is below the lowest, -1000: nothing was set", MultiplierKept()},
      {"Service, Frequency Offset, Divider (Rx) at 1, 0 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnDivRxValue"), Keys("0"), "0 is below the lowest, 1: nothing was set", DividerKept()},
      {"Service, Frequency Offset, Divider (Rx) at 1, 5000 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnDivRxValue"), Keys("5000"), "5000 is above the highest, 1000: nothing was set", DividerKept()},
      {"Service, Frequency Offset, Offset (Rx) at 1.5 GHz, 20 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnOffsetRxValue"), Keys("20"), "20 GHz is above the highest, 14 GHz: nothing was set", OffsetKept()},
      {"Service, Frequency Offset, Offset (Rx) at 1.5 GHz, -20 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnOffsetRxValue"), Keys("-20"), "-20 GHz is below the lowest, -14 GHz: nothing was set", OffsetKept()},
      {"Service, System Calibration, Serial No at 1234, 100000000 typed", Settings, kSystemCal, "SystemCalFrm",
       Row("pnSerialValue"), Keys("100000000"), "100000000 is above the highest, 99999999: nothing was set",
       SerialKept()},
      {"Service, System Calibration, Serial No at 1234, -1 typed", Settings, kSystemCal, "SystemCalFrm",
       Row("pnSerialValue"), Keys("-1"), "-1 is below the lowest, 0: nothing was set", SerialKept()},
      {"Service, System Calibration, Hardware Rev., 10 typed", Settings, kSystemCal, "SystemCalFrm",
       Row("pnRevisionValue"), Keys("10"), "10 is above the highest, 9: nothing was set",
       [&revision] { return RevisionKept(revision)(); }},
      {"Service, System Calibration, Hardware Rev., 0 typed", Settings, kSystemCal, "SystemCalFrm",
       Row("pnRevisionValue"), Keys("0"), "0 is below the lowest, 1: nothing was set",
       [&revision] { return RevisionKept(revision)(); }},
      {"Service, Power Meter, GPIB Address at 7, 32 typed", Settings, kPowerMeter, "PowerMeterFrm",
       Row("pnGPIBAddressValue"), Keys("32"), "32 is above the highest, 31: nothing was set", AddressKept()},
      {"Service, Power Meter, GPIB Address at 7, -1 typed", Settings, kPowerMeter, "PowerMeterFrm",
       Row("pnGPIBAddressValue"), Keys("-1"), "-1 is below the lowest, 0: nothing was set", AddressKept()},
      {"Service, Power Meter, GPIB Board at 0, 8 typed", Settings, kPowerMeter, "PowerMeterFrm",
       Row("pnGPIBBoardValue"), Keys("8"), "8 is above the highest, 7: nothing was set", BoardKept()},
      {"Service, Synthesizer, the lowest bit of the first signal word, 2 typed", SynthesizerWords, kSynthesizer,
       "SynthesizerTV30Frm", CellOf("sgSignalRegMap", 16, 1), Keys("2"), "2 is above the highest, 1: nothing was set",
       SignalWordsKept},
      {"Service, Synthesizer, the lowest bit of the first signal word, -1 typed", SynthesizerWords, kSynthesizer,
       "SynthesizerTV30Frm", CellOf("sgSignalRegMap", 16, 1), Keys("-1"),
       "-1 is below the lowest, 0: nothing was set", SignalWordsKept},
      {"Stimulus, Points, More..., 201 points, 20000 typed", Settings, kPointsList, "PointsListFrm", Row("btMore"),
       Keys("20000"), "20000 is above the highest, 16001: nothing was set", PointsKept(201), {}, false,
       "StimulusFrm"},
      {"Stimulus, Points, More..., 201 points, 1 typed", Settings, kPointsList, "PointsListFrm", Row("btMore"),
       Keys("1"), "1 is below the lowest, 2: nothing was set", PointsKept(201), {}, false, "StimulusFrm"},
      // A span of 10 kHz has fewer steps than the most points: the count it fits is the highest.
      {"Stimulus, Points, More..., a span of 10 kHz, 16001 typed", NarrowSweep, kPointsList, "PointsListFrm",
       Row("btMore"), Keys("16001"), "16001 is above the highest,", PointsKept(201), {}, false, "StimulusFrm"},
  };
  // The ends of the ranges are in them.
  const std::vector<TCaller> atTheEnds{
      {"Average, Averaging Factor at 10, 999 typed", Settings, kAverage, "AveragingFrm", Row("pnAverageFactorValue"),
       Keys("999"), "999"},
      {"Average, Smoothing Aperture at 1 %, 0.01 typed", Settings, kAverage, "AveragingFrm",
       Row("pnSmoApertureValue"), Keys("0.01"), "0.01 %"},
      {"System, Display, Line Width at 1, 4 typed", Settings, kDisplay, "DisplayFrm", Row("pnLineWidthValue"),
       Keys("4"), "4"},
      {"Service, Frequency Offset, Multiplier (Tx) at 1, -1000 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnMultTxValue"), Keys("-1000"), "-1000"},
      {"Service, Frequency Offset, Offset (Rx) at 1.5 GHz, -14 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnOffsetRxValue"), Keys("-14"), "-14 GHz"},
      {"Service, System Calibration, Serial No at 1234, 99999999 typed", Settings, kSystemCal, "SystemCalFrm",
       Row("pnSerialValue"), Keys("99999999"), "99999999"},
      {"Service, Power Meter, GPIB Board at 0, 7 typed", Settings, kPowerMeter, "PowerMeterFrm",
       Row("pnGPIBBoardValue"), Keys("7"), "7"},
  };
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"}, [&](TRealKeysRig& rig) {
    revision = OnUi([] { return CalibratorModule->GetHardwareRevision(); });
    WalkRefusedCases(rig, refused);
    WalkCallers(rig, atTheEnds);
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// ---- Numbers the row takes only in part --------------------------------------------------------

std::function<std::string()> SweepKept(double start, double stop) {
  return [=] {
    const TRange& ch = Channel();
    if (ch.MinFrequency == start && ch.MaxFrequency == stop) return std::string();
    return "the sweep is " + std::to_string(ch.MinFrequency) + " to " + std::to_string(ch.MaxFrequency) + " MHz";
  };
}

// The sweep of Settings shown as its centre and span.
void CentreAndSpan() {
  Settings();
  Channel().SetFreqCenterPriority(true);
}

// One segment from 100 to 1500 MHz of 11 points.
void ElevenPointSegment() {
  Settings();
  TRange& ch = Channel();
  if (ch.GetSegmentCount() == 0) ch.InsertSegment(0);
  ch.SetSegmentStop(0, 1500);
  ch.SetSegmentStart(0, 100);
  ch.SetSegmentPoints(0, 11);
  ch.SetSweepType(TRange::Segm);
}

std::function<std::string()> SegmentPointsKept() {
  return Kept("the segment's points", [] { return double(Channel().GetSegmentPoints(0)); }, 11);
}

void TenDivisions() {
  Settings();
  MainFrm->GetActiveView()->SetDivisions(10);
}

std::function<std::string()> DivisionsKept() {
  return Kept("the divisions", [] { return double(MainFrm->GetActiveView()->GetDivisions()); }, 10);
}

void DefaultDigits() {
  Settings();
  ViewProperties->SetArgumentDigits(8);
  ViewProperties->SetValueDigits(5);
}

std::function<std::string()> StimulusDigitsKept() {
  return Kept("the stimulus digits", [] { return double(ViewProperties->ArgumentDigits); }, 8);
}

const std::vector<const char*> kStimulus{"R0"};
const std::vector<const char*> kScale{"R1"};
const std::vector<const char*> kSegmentTable{"R0", "btSegmentTable"};
const std::vector<const char*> kMarkerProperties{"L3", "btProperties"};
const std::vector<const char*> kChart{};

// A row that counts whole things (a factor, a size, points, an address, digits) takes no
// fraction: "2.5" typed for an averaging factor is no number the row can show, and setting its
// whole part instead is a value the user did not type. Every keypad whose setter takes the whole
// part of its number: nothing set, the keypad says so.
TEST(WholeNumberRowsRefuseAFraction, EveryKeypadThatTakesTheWholePart) {
  const std::string refused = "nothing was set";
  const std::vector<TRefusedCase> cases{
      {"Average, Averaging Factor at 10, 2.5 typed", Settings, kAverage, "AveragingFrm", Row("pnAverageFactorValue"),
       Keys("2.5"), refused, FactorKept()},
      // A tenth of a million millionth below 5: no whole number, though near one; the setter takes
      // its whole part, 4, where the user neither typed nor would expect it.
      {"Average, Averaging Factor at 10, 4.9999999999999 typed", Settings, kAverage, "AveragingFrm",
       Row("pnAverageFactorValue"), Keys("4.9999999999999"), refused, FactorKept()},
      {"System, Display, Font Size at 9, 10.5 typed", Settings, kDisplay, "DisplayFrm", Row("pnFontSizeValue"),
       Keys("10.5"), refused, FontKept()},
      {"Scale, Divisions at 10, 12.5 typed", TenDivisions, kScale, "MeasViewFrm", Row("pnDivisionsValue"),
       Keys("12.5"), refused, DivisionsKept()},
      {"Marker, Properties, Stimulus Digits at 8, 6.5 typed", DefaultDigits, kMarkerProperties,
       "MarkerPropertiesFrm", Row("pnStimDigValue"), Keys("6.5"), refused, StimulusDigitsKept()},
      {"Service, Frequency Offset, Multiplier (Tx) at 1, 2.5 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnMultTxValue"), Keys("2.5"), refused, MultiplierKept()},
      {"Service, System Calibration, Serial No at 1234, 1235.5 typed", Settings, kSystemCal, "SystemCalFrm",
       Row("pnSerialValue"), Keys("1235.5"), refused, SerialKept()},
      {"Service, Power Meter, GPIB Address at 7, 8.5 typed", Settings, kPowerMeter, "PowerMeterFrm",
       Row("pnGPIBAddressValue"), Keys("8.5"), refused, AddressKept()},
      {"Stimulus, Points, More..., 201 points, 300.5 typed", Settings, kPointsList, "PointsListFrm", Row("btMore"),
       Keys("300.5"), refused, PointsKept(201), {}, false, "StimulusFrm"},
      {"Stimulus, Segment Table, Points at 11, 20.5 typed", ElevenPointSegment, kSegmentTable, "SegmentListFrm",
       Cell(3, 1), Keys("20.5"), refused, SegmentPointsKept()},
  };
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"},
                                     [&](TRealKeysRig& rig) { WalkRefusedCases(rig, cases); });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// One segment of 11 points with a delay of 1 ms, the table's Delay column shown (right of Points).
void SegmentDelayedOneMillisecond() {
  ElevenPointSegment();
  Channel().SetSegmentDelay(0, 1);
  Channel().SetSegmentListDelay(true);
}

std::function<std::string()> SegmentDelayKept() {
  return Kept("the segment's delay", [] { return Channel().GetSegmentDelay(0); }, 1);
}

// A setter that rounds to a step sets a value the user did not type: "1.003" ms typed for a
// segment's delay became 1.005 ms, an offset typed to half a hertz became the next hertz. Every
// keypad whose setter rounds to a step refuses a value off it, naming the step and the two
// nearest in the unit typed, nothing set; a value on the step (a binary fraction as typed, read
// in the unit typed) is set exactly.
TEST(TypedValuesOffTheStepAreRefused, EveryKeypadWhoseSetterRoundsToAStep) {
  const std::vector<TRefusedCase> refused{
      {"Stimulus, Segment Table, Delay at 1 ms, 1.003 typed", SegmentDelayedOneMillisecond, kSegmentTable,
       "SegmentListFrm", Cell(4, 1), Keys("1.003"),
       "1.003 ms is not a step of 0.005 ms: the nearest are 1 ms and 1.005 ms; nothing was set", SegmentDelayKept()},
      {"Service, Frequency Offset, Offset (Rx) at 1.5 GHz, 1.5000000005 typed", Settings, kFreqOffset,
       "FreqOffsetFrm", Row("pnOffsetRxValue"), Keys("1.5000000005"),
       "1.5000000005 GHz is not a step of 1 Hz: the nearest are 1.5 GHz and 1.500000001 GHz; nothing was set",
       OffsetKept()},
      {"Service, Frequency Offset, Offset (Rx) at 1.5 GHz, -0.0000000004 typed", Settings, kFreqOffset,
       "FreqOffsetFrm", Row("pnOffsetRxValue"), Keys("-0.0000000004"),
       "-0.0000000004 GHz is not a step of 1 Hz: the nearest are -0.000000001 GHz and 0 GHz; nothing was set",
       OffsetKept()},
      // 5 mHz off the step: far more than the reading of the digits in another unit puts a value
      // off it (a few parts in 1e16 of it), so no rounding of theirs.
      {"Service, Frequency Offset, Offset (Rx) at 1.5 GHz, 10.000000000005 typed", Settings, kFreqOffset,
       "FreqOffsetFrm", Row("pnOffsetRxValue"), Keys("10.000000000005"),
       "10.000000000005 GHz is not a step of 1 Hz: the nearest are 10 GHz and 10.000000001 GHz; nothing was set",
       OffsetKept()},
  };
  const std::vector<TCaller> onTheStep{
      {"Stimulus, Segment Table, Delay at 1 ms, 1.005 typed", SegmentDelayedOneMillisecond, kSegmentTable,
       "SegmentListFrm", Cell(4, 1), Keys("1.005"), "1.005 ms"},
      {"Service, Frequency Offset, Offset (Rx) at 1.5 GHz, 1.500001 typed", Settings, kFreqOffset, "FreqOffsetFrm",
       Row("pnOffsetRxValue"), Keys("1.500001"), "1.500001 GHz"},
  };
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"}, [&](TRealKeysRig& rig) {
    WalkRefusedCases(rig, refused);
    WalkCallers(rig, onTheStep);
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// The sweep of Settings in 21 points.
void TwentyOnePoints() {
  Settings();
  Channel().SetPointCount(21);
}

// The channel's span setter takes no span narrower than a step of the synthesizer per point
// (raising a narrower one to it), and a start or stop that leaves a span that narrow is made a
// zero span, with all that follows one (the gate off, a DTF trace turned back, its markers lost).
// A span typed in range of 0 .. the device's width that the setter then moves is a value the user
// did not type: nothing set, the keypad says so. At 201 points and 25 Hz a step, the narrowest
// is near 5 kHz.
TEST(SpanRowsRefuseASpanTooNarrow, TheStimulusRowsAndTheChartsBox) {
  const std::string refused = "nothing was set";
  const std::vector<TRefusedCase> cases{
      {"Stimulus, Span at 2.9 GHz, 0.000001 typed (1 kHz)", CentreAndSpan, kStimulus, "StimulusFrm",
       Row("pnStopFreqValue"), Keys("0.000001"), refused, SweepKept(100, 3000)},
      {"the chart's span label at 2.9 GHz, 0.000001 typed (1 kHz)", CentreAndSpan, kChart, "MainFrm", ChartLabel(9),
       Keys("0.000001"), refused, SweepKept(100, 3000)},
      {"Stimulus, Stop at 3 GHz, start 100 MHz, 0.100001 typed (a span of 1 kHz)", Settings, kStimulus,
       "StimulusFrm", Row("pnStopFreqValue"), Keys("0.100001"), refused, SweepKept(100, 3000)},
      // The end of the span too narrow is named in digits enough to tell it from the start: at 21
      // points the narrowest span is 487.5 Hz, not "0.1 GHz" or "0.100000".
      {"Stimulus, Stop at 3 GHz, start 100 MHz, 21 points, 0.1000002 typed (a span of 200 Hz)", TwentyOnePoints,
       kStimulus, "StimulusFrm", Row("pnStopFreqValue"), Keys("0.1000002"),
       "0.1000002 GHz is below the lowest, 0.1000004875 GHz", SweepKept(100, 3000)},
      // A centre at the band's edge leaves no span round it, which the setter makes a zero span.
      {"Stimulus, Center at 1.55 GHz, 14 typed (the band's highest)", CentreAndSpan, kStimulus, "StimulusFrm",
       Row("pnStartFreqValue"), Keys("14"), refused, SweepKept(100, 3000)},
      {"the chart's centre label at 1.55 GHz, 0.085 typed (the band's lowest)", CentreAndSpan, kChart, "MainFrm",
       ChartLabel(3), Keys("0.085"), refused, SweepKept(100, 3000)},
  };
  // The narrowest span itself (199.5 steps, 4987.5 Hz), the end of the span the keypad refuses,
  // is one the row takes: set as typed, not made a zero span.
  const std::vector<TCaller> atTheNarrowest{
      {"Stimulus, Stop at 3 GHz, start 100 MHz, 0.1000049875 typed (the narrowest span)", Settings, kStimulus,
       "StimulusFrm", Row("pnStopFreqValue"), Keys("0.1000049875"), "100.0049875 MHz"},
      {"Stimulus, Start at 100 MHz, stop 3 GHz, 2999.9950125 typed (the narrowest span)", Settings, kStimulus,
       "StimulusFrm", Row("pnStartFreqValue"), Keys("2999.9950125"), "2.9999950125 GHz"},
      {"the chart's stop label at 3 GHz, start 100 MHz, 0.1000049875 typed (the narrowest span)", Settings, kChart,
       "MainFrm", ChartLabel(9), Keys("0.1000049875"), "100.0049875 MHz"},
  };
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"}, [&](TRealKeysRig& rig) {
    WalkRefusedCases(rig, cases);
    WalkCallers(rig, atTheNarrowest);
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

std::function<std::string()> SegmentKept(double start, double stop) {
  return [=] {
    const TRange& ch = Channel();
    if (ch.GetSegmentStart(0) == start && ch.GetSegmentStop(0) == stop) return std::string();
    return "the segment is " + std::to_string(ch.GetSegmentStart(0)) + " to " + std::to_string(ch.GetSegmentStop(0)) +
           " MHz";
  };
}

// A key the keypad has no use for is dropped, and the digits around it join into another number:
// "1e3" typed as a thousand reads as 13. The keypad of every row, cell and chart box drops it the
// same way; a typist who wrote an exponent must not find 13 GHz set without a word.
TEST(AnExponentTypedIsNotReadAsOtherDigits, InARowACellAndTheChartsBox) {
  const std::string refused = "nothing was set";
  const std::vector<TRefusedCase> cases{
      {"Stimulus, Stop at 3 GHz, 1e3 typed", Settings, kStimulus, "StimulusFrm", Row("pnStopFreqValue"), Keys("1e3"),
       refused, SweepKept(100, 3000)},
      {"the chart's stop label at 3 GHz, 1E1 typed", Settings, kChart, "MainFrm", ChartLabel(9), Keys("1E1"), refused,
       SweepKept(100, 3000)},
      // Letters alone leave the value shown as it opened: Return must not close the keypad as if
      // nothing had been typed.
      {"Average, Averaging Factor at 10, inf typed", Settings, kAverage, "AveragingFrm", Row("pnAverageFactorValue"),
       Keys("inf"), "the key i was left out", FactorKept()},
      {"Stimulus, Segment Table, Stop at 1.5 GHz, 1e1 typed", ElevenPointSegment, kSegmentTable, "SegmentListFrm",
       Cell(2, 1), Keys("1e1"), refused, SegmentKept(100, 1500)},
  };
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"},
                                     [&](TRealKeysRig& rig) { WalkRefusedCases(rig, cases); });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// The keypad refuses digits typed beside a key it drops, since the number shown is then not the
// one typed. Where the number shown is the one typed, the same refusal is wrong: a "+" before the
// digits (a sign, which the refusal itself says the keypad takes; a key of the numeric pad; "+2"
// pasted is set). A stray key followed by BackSpace is still refused: the BackSpace took back the
// digit before it ("1 e BackSpace 2" shows 2, where a line of text would hold 12).
TEST(AKeyTakenBackOrASignIsNoStrayKey, TheStimulusStopRow) {
  const std::vector<TRefusedCase> refused{
      {"Stimulus, Stop at 3 GHz, 1 e BackSpace 2 typed", Settings, kStimulus, "StimulusFrm", Row("pnStopFreqValue"),
       QStringList{"1", "e", "BackSpace", "2", "Return"}, "the key e was left out", SweepKept(100, 3000)},
  };
  const std::vector<TCaller> callers{
      {"Stimulus, Stop at 3 GHz, +2 typed", Settings, kStimulus, "StimulusFrm", Row("pnStopFreqValue"),
       QStringList{"plus", "2", "Return"}, "2 GHz"},
      {"Stimulus, Stop at 3 GHz, + 2 Enter typed on the numeric pad", Settings, kStimulus, "StimulusFrm",
       Row("pnStopFreqValue"), QStringList{"KP_Add", "KP_2", "KP_Enter"}, "2 GHz"},
  };
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"}, [&](TRealKeysRig& rig) {
    WalkRefusedCases(rig, refused);
    WalkCallers(rig, callers);
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// One segment from 100 to 1500 MHz, its bandwidth of 10 kHz listed.
void SegmentAtTenKilohertz() {
  ElevenPointSegment();
  Channel().SetSegmentIFBW(0, 10000);
  Channel().SetSegmentListIFBW(true);
}

std::function<std::string()> SegmentIFBWKept() {
  return Kept("the segment's IFBW", [] { return double(Channel().GetSegmentIFBW(0)); }, 10000);
}

// The cell of the segment table's bandwidth lies right of what the table shows at first: the
// user selects the Points cell, goes right and types. Returns whether the keypad came up, with
// `keys` typed into it.
bool TypeIntoSegmentIFBW(TRealKeysRig& rig, const std::string& what, const QStringList& keys) {
  rig.Step(what);
  rig.CloseDownTo(nullptr);
  OnUi(SegmentAtTenKilohertz);
  if (!rig.SoftKey(false, 0)) return false;
  if (!rig.WaitFor([] { return InFront("btSegmentTable") != nullptr; }) || !rig.ClickOn("btSegmentTable")) {
    rig.Failed("no Segment Table key");
    return false;
  }
  if (!rig.WaitUp("SegmentListFrm")) return false;
  const TPlace points = Cell(3, 1);
  rig.Click([&]() -> QWidget* {
    const auto at = RowPoint(points);
    return at ? at->first : nullptr;
  }, QStringList{"Right"} + keys, 30, OnUi([&] { return RowPoint(points)->second; }), 1);
  return true;
}

// A segment's bandwidth is one of six (100 Hz .. 30 kHz); its setter takes the nearest of them.
// A bandwidth typed between two ("1.5" kHz, a whole 1500 Hz) is set as another (1 kHz) without a
// word, as a fraction for a count was cut: the keypad refuses it, and one on the list sets it.
TEST(SegmentIFBWOffTheListIsRefused, TheSegmentTablesCell) {
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"}, [&](TRealKeysRig& rig) {
    const auto ifbw = [] { return Channel().GetSegmentIFBW(0); };
    if (TypeIntoSegmentIFBW(rig, "Stimulus, Segment Table, IFBW at 10 kHz, 1.5 typed", Keys("1.5"))) {
      if (!rig.WaitFor([] { return MessageUp() != nullptr; }, 5s)) {
        rig.Failed("no message; the segment's IFBW is " + std::to_string(OnUi(ifbw)) + " Hz, the keypad " +
                   (OnUi(KeypadUp) ? "is up" : "is gone"));
      } else {
        const std::string said = OnUi([] { return MessageUp()->text().toStdString(); });
        if (said.find("nothing was set") == std::string::npos) rig.Failed("the message says \"" + said + "\"");
        rig.Type({"Return"});
        rig.WaitFor([] { return MessageUp() == nullptr; }, 5s);
        rig.Type({"Escape"});
      }
      if (OnUi(ifbw) != 10000) rig.Failed("the segment's IFBW is " + std::to_string(OnUi(ifbw)) + " Hz");
    }
    if (TypeIntoSegmentIFBW(rig, "Stimulus, Segment Table, IFBW at 10 kHz, 3 typed", Keys("3"))) {
      if (!rig.WaitFor([&] { return !KeypadUp() && ifbw() == 3000; }, 5s))
        rig.Failed("the segment's IFBW is " + std::to_string(OnUi(ifbw)) + " Hz, not 3000");
    }
    CloseChartKeypad();
    rig.CloseDownTo(nullptr);
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

}  // namespace typedservice
