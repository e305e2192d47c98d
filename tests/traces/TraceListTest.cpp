// The trace list and a trace's setters: construction, codes and keywords, clamps, events, and
// the list's add, delete, reset and coupling rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "instrument/Scanner.h"
#include "model/IDeviceModel.h"
#include "model/Range.h"
#include "traces/FakeTraceHost.h"
#include "traces/MarkerList.h"
#include "traces/MemoryList.h"

namespace {

using tracetest::FakeTraceHost;

// The real device model with the B receiver taken away.
class NoReceiverB : public IDeviceModel {
 public:
  // Keeps a reference to the real model, so the real model must outlive this wrapper. The identity
  // strings and the model index come from the real model. Demo mode and the receiver answers are
  // fixed here.
  explicit NoReceiverB(const IDeviceModel& real) : real_(real) {}
  int GetModelIndex() const override { return real_.GetModelIndex(); }
  bool GetDemoMode() const override { return false; }
  int GetReflectionIndex() const override { return 0; }
  int GetTransmissionIndex() const override { return -1; }
  int GetReferenceIndex() const override { return 2; }
  // Only receivers 0 and 2 exist, so index 1 is the one reported missing. GetTransmissionIndex
  // returns -1 to match.
  bool HasReceiver(int index) const override { return index == 0 || index == 2; }
  std::string GetMakerName() const override { return real_.GetMakerName(); }
  std::string GetModelName() const override { return real_.GetModelName(); }
  std::string GetLongDescription() const override { return real_.GetLongDescription(); }
  std::string GetDescription() const override { return real_.GetDescription(); }
  std::string GetFirmwareVersion() const override { return real_.GetFirmwareVersion(); }
  std::string GetSoftwareVersion() const override { return real_.GetSoftwareVersion(); }
  std::string GetIdentification() const override { return real_.GetIdentification(); }

 private:
  const IDeviceModel& real_;
};

}  // namespace

// A fresh host's list holds exactly one trace. It has mode 0 (named "S11"), format 16, data math 4
// (an empty caption) and aperture 1.0. Its max-hold buffer is sized to the channel's 201 points,
// and it shares the host's range.
TEST(TraceList, NewListHoldsOneReturnLossTrace) {
  FakeTraceHost host;
  ASSERT_EQ(1, host.list.GetCount());
  const TMeasurement& t = host.Trace();
  EXPECT_EQ(0, t.MeasMode);
  EXPECT_EQ(16, t.TraceFormat);
  EXPECT_EQ(4, t.DataMath);
  EXPECT_DOUBLE_EQ(1.0, t.SmoAperture);
  EXPECT_EQ(201, t.GetPointCount());
  EXPECT_EQ(201u, t.MaxHoldData.size());
  EXPECT_EQ(0, t.TraceIndex);
  EXPECT_EQ(&t, host.list.GetActive());
  EXPECT_EQ(host.range, t.Range);
  EXPECT_EQ("S11", t.GetMeasModeName());
  EXPECT_EQ("", t.GetDataMathCaption());
}

TEST(TraceList, MeasModeSwitchesTheFormatWhenItIsNotAllowed) {
  FakeTraceHost host;
  TMeasurement& t = host.Trace();
  struct Case {
    int fromMode;
    int fromFormat;
    bool conversion;
    int toMode;
    int wantFormat;
    bool wantConversion;
  };
  // Each case sets the mode, the conversion and the format, then switches the mode. A format the
  // new mode accepts is kept (7 into mode 0, 0 into mode 6). Otherwise it drops to that mode's
  // default: 0 for mode 2, 16 for mode 0. Conversion ends off in every case, including the one
  // that started with it on.
  const Case cases[] = {
      {0, 11, false, 2, 0, false},  // Smith chart to Abs A: Log Mag, conversion off
      {0, 4, true, 2, 0, false},    // SWR with conversion to Abs A
      {2, 7, false, 0, 7, false},   // Lin Magnitude is allowed for both
      {2, 0, false, 0, 16, false},  // Log Mag is never S11's
      {4, 0, false, 6, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromMode) + " -> " + std::to_string(c.toMode));
    t.SetMeasMode(c.fromMode);
    t.SetConversionOn(c.conversion);
    t.SetFormat(c.fromFormat);
    // Confirms the starting format was accepted, so any later change comes from the mode switch
    // alone.
    ASSERT_EQ(c.fromFormat, t.TraceFormat);
    t.SetMeasMode(c.toMode);
    EXPECT_EQ(c.wantFormat, t.TraceFormat);
    EXPECT_EQ(c.wantConversion, t.ConversionOn);
  }
  // Port follows the device model's receivers.
  t.SetMeasMode(3);
  // With the real device model, mode 3 puts the trace on port 1 and mode 6 puts it on port 2.
  EXPECT_EQ(1, t.Port);
  t.SetMeasMode(6);
  EXPECT_EQ(2, t.Port);
  // The channel reads the power meter while a Power trace exists.
  t.SetMeasMode(4);
  // PowerMeterMode on the shared range follows whether a trace is in mode 4. Leaving mode 4 turns
  // it off again.
  EXPECT_TRUE(host.range->PowerMeterMode);
  t.SetMeasMode(0);
  EXPECT_FALSE(host.range->PowerMeterMode);
}

TEST(TraceList, AbsBWithoutReceiverBIsS11) {
  FakeTraceHost host;
  NoReceiverB device(host.device);
  // The scope's device is swapped before the mode changes, so SetMeasMode consults NoReceiverB.
  // The trace goes to mode 2 first, so the final 0 is a fallback from mode 3 and not a leftover.
  host.scope->Device = &device;
  TMeasurement& t = host.Trace();
  t.SetMeasMode(2);
  t.SetMeasMode(3);
  EXPECT_EQ(0, t.MeasMode);
}

TEST(TraceList, MeasModeTextMatchesWholeNamesOnly) {
  FakeTraceHost host;
  TMeasurement& t = host.Trace();
  // Names match exactly and are case-sensitive. Lowercase text, a trailing blank, a prefix, extra
  // characters, an empty string and uppercase text all leave mode 6 in place. None of them throws,
  // because no try block surrounds the call.
  t.SetMeasModeText("Abs R");
  EXPECT_EQ(6, t.MeasMode);
  for (const char* text : {"abs a", "Abs A ", "Abs", "S11x", "", "POWER"}) {
    t.SetMeasModeText(text);
    EXPECT_EQ(6, t.MeasMode) << text;
  }
  t.SetMeasModeText("Power");
  EXPECT_EQ(4, t.MeasMode);
}

TEST(TraceList, KeywordSetters) {
  FakeTraceHost host;
  TMeasurement& t = host.Trace();
  struct Case {
    const char* text;
    int want;
  };
  // Matching ignores case. Both "admittance" and "Adm" give 1, yet "AD" and "CON" are refused
  // below.
  const Case conversions[] = {{"admittance", 1}, {"IMP", 0}, {"inv", 2}, {"CONJUGATE", 3}, {"Adm", 1}};
  for (const Case& c : conversions) {
    t.SetConversionText(c.text);
    EXPECT_EQ(c.want, t.ConversionType) << c.text;
  }
  // Each refused text throws EAbort with help context 217. It also leaves type 1, the last
  // accepted value (from "Adm"), unchanged.
  for (const char* bad : {"Z", "", "AD", " IMP", "CON"}) {
    try {
      t.SetConversionText(bad);
      ADD_FAILURE() << bad;
    } catch (const EAbort& e) {
      EXPECT_EQ(217, e.HelpContext);
      EXPECT_STREQ("Invalid conversion specifier", e.what());
    }
    EXPECT_EQ(1, t.ConversionType);
  }
  // The data-math keywords are set only after a memory has been stored, and the store must
  // succeed.
  ASSERT_TRUE(t.Memories->StoreData());
  const Case maths[] = {{"subtract", 2}, {"NORMAL", 4}, {"div", 0}, {"MULTIPLY", 1}, {"add", 3}};
  for (const Case& c : maths) {
    t.SetDataMathText(c.text);
    EXPECT_EQ(c.want, t.DataMath) << c.text;
  }
  // "SUB" and "MUL" are refused although "div" is accepted. Each refusal carries help context 210
  // and keeps 3, the value "add" left.
  for (const char* bad : {"D/M", "", "SUB", "MUL"}) {
    try {
      t.SetDataMathText(bad);
      ADD_FAILURE() << bad;
    } catch (const EAbort& e) {
      EXPECT_EQ(210, e.HelpContext);
      EXPECT_STREQ("Invalid data math specifier", e.what());
    }
    EXPECT_EQ(3, t.DataMath);
  }
  // The getters give an upper-case keyword and a caption for math 3. Type 1 reads "ADM". The
  // conversion label stays empty until conversion is on, then reads "Yr".
  EXPECT_EQ("ADD", t.GetDataMathText());
  EXPECT_EQ("D+M", t.GetDataMathCaption());
  EXPECT_EQ("ADM", t.GetConversionText());
  EXPECT_EQ("", t.GetConversionLabel());
  t.SetConversionOn(true);
  EXPECT_EQ("Yr", t.GetConversionLabel());
}

TEST(TraceList, RandomTextRaisesOrIsIgnored) {
  FakeTraceHost host;
  TMeasurement& t = host.Trace();
  // The fixed seed makes the random strings, of 0 to 11 arbitrary bytes each, the same on every
  // run, so a failure can be reproduced.
  std::mt19937 rng(9);
  for (int n = 0; n < 500; ++n) {
    std::string text(rng() % 12, ' ');
    for (char& c : text) c = static_cast<char>(rng() % 256);
    const int before = t.MeasMode;
    // Random text never changes the mode and never throws from the mode setter.
    t.SetMeasModeText(text);
    EXPECT_EQ(before, t.MeasMode);
    // Pointers to members let one loop call each of the three text setters. Any EAbort they raise
    // must carry one of the three help contexts seen in this file.
    for (auto setter : {&TMeasurement::SetConversionText, &TMeasurement::SetDataMathText, &TMeasurement::SetFormatText}) {
      try {
        (t.*setter)(text);
      } catch (const EAbort& e) {
        EXPECT_TRUE(e.HelpContext == 209 || e.HelpContext == 210 || e.HelpContext == 217) << e.HelpContext;
      }
    }
  }
}

TEST(TraceList, NumberSettersClampAndIgnoreNonFinite) {
  FakeTraceHost host;
  TMeasurement& t = host.Trace();
  struct Case {
    void (TMeasurement::*setter)(double);
    double TMeasurement::*field;
    double in;
    double want;
  };
  // Expected limits: aperture 0.01 to 20, phase offset ±360, electrical delay ±10.
  const Case cases[] = {
      {&TMeasurement::SetSmoothingAperture, &TMeasurement::SmoAperture, 0, 0.01},
      {&TMeasurement::SetSmoothingAperture, &TMeasurement::SmoAperture, 50, 20},
      {&TMeasurement::SetPhaseOffset, &TMeasurement::PhaseOffset, 400, 360},
      {&TMeasurement::SetPhaseOffset, &TMeasurement::PhaseOffset, -1000, -360},
      {&TMeasurement::SetElectricalDelay, &TMeasurement::ElectricalDelay, 20, 10},
      {&TMeasurement::SetElectricalDelay, &TMeasurement::ElectricalDelay, -20, -10},
  };
  for (const Case& c : cases) {
    (t.*c.setter)(c.in);
    EXPECT_DOUBLE_EQ(c.want, t.*c.field);
    // Counts are reset after the valid value is set. The NaN and ±infinity calls must then change
    // neither the field nor the notification count.
    host.ResetCounts();
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
      (t.*c.setter)(bad);
    }
    EXPECT_DOUBLE_EQ(c.want, t.*c.field);
    EXPECT_EQ(0, host.Changes());
  }
  // A delay step of 1e-15 s or less is no change.
  t.SetElectricalDelay(1e-9);
  host.ResetCounts();
  t.SetElectricalDelay(1e-9 + 1e-15);
  EXPECT_EQ(0, host.Changes());
  // A step of 1e-14 passes the threshold and notifies once.
  t.SetElectricalDelay(1e-9 + 1e-14);
  EXPECT_EQ(1, host.Changes());
}

TEST(TraceList, SettersNotifyWithTheTraceAsSender) {
  FakeTraceHost host;
  TMeasurement& t = host.Trace();
  // The first SetSmoothing(true) notifies once, names the trace as sender and redraws. Repeating
  // the same value is silent.
  t.SetSmoothing(true);
  ASSERT_EQ(1, host.Changes());
  EXPECT_EQ(&t, host.senders.back());
  EXPECT_GE(host.redraws, 1);
  host.ResetCounts();
  t.SetSmoothing(true);
  EXPECT_EQ(0, host.Changes());
  t.SetMaxHold(true);  // notify only
  EXPECT_EQ(1, host.Changes());
  EXPECT_EQ(0, host.redraws);
  host.ResetCounts();
  t.SetShowLimit(true);
  t.SetShowFailSign(true);
  t.SetShowRippleLimit(true);
  t.SetShowRippleFailSign(true);
  t.SetLimitTest(true);
  t.SetRippleTest(true);
  // Each of the six display and test flags gives exactly one change and one redraw.
  EXPECT_EQ(6, host.Changes());
  EXPECT_EQ(6, host.redraws);
  host.ResetCounts();
  t.SetConversionType(9);  // no such code
  EXPECT_EQ(0, host.Changes());
}

TEST(TraceList, AddActivateDelete) {
  FakeTraceHost host;
  TMeasureList& list = host.list;
  // AddMeasurement takes (mode, format), and the new trace becomes active (index 2 after two
  // adds). Each TraceIndex equals the trace's position. The list itself is the sender of the
  // change.
  list.AddMeasurement(2, 0);
  list.AddMeasurement(4, 7);
  ASSERT_EQ(3, list.GetCount());
  EXPECT_EQ(2, list.ActiveMeasurement);
  EXPECT_TRUE(list.HasPowerTrace());
  EXPECT_TRUE(host.range->PowerMeterMode);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(i, list.GetMeasurement(i)->TraceIndex);
  EXPECT_EQ(&list, host.senders.back());

  // Deleting trace 2 makes trace 1 active; deleting trace 0 keeps 0 active (the former 1).
  list.DeleteActiveMeasurement();
  EXPECT_EQ(1, list.ActiveMeasurement);
  // Removing the only mode-4 trace switches the range out of power meter mode.
  EXPECT_FALSE(host.range->PowerMeterMode);
  list.AddMeasurement(6, 0);
  list.SetActive(0);
  TMeasurement* second = list.GetMeasurement(1);
  // After trace 0 is removed, the trace formerly at 1 moves to 0 and stays active. Indices are
  // renumbered from 0.
  list.DeleteActiveMeasurement();
  EXPECT_EQ(0, list.ActiveMeasurement);
  EXPECT_EQ(second, list.GetActive());
  for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(i, list.GetMeasurement(i)->TraceIndex);

  // At most four; never the last one.
  while (list.GetCount() < 4) list.AddMeasurement(0, 16);
  // A fifth add is refused, and the count stays at four.
  list.AddMeasurement(0, 16);
  EXPECT_EQ(4, list.GetCount());
  while (list.GetCount() > 1) list.DeleteActiveMeasurement();
  // Deleting with one trace left is refused.
  list.DeleteActiveMeasurement();
  EXPECT_EQ(1, list.GetCount());

  host.ResetCounts();
  // Selecting the trace that is already active, or index 7, which is out of range, notifies
  // nothing.
  list.SetActive(0);
  list.SetActive(7);
  EXPECT_EQ(0, host.Changes());
}

TEST(TraceList, ResetGivesOneReturnLossTraceWithCouplingsOff) {
  FakeTraceHost host;
  host.list.AddMeasurement(2, 0);
  host.list.SetMarkerCouple(true);
  host.list.SetFunctionDomainCouple(true);
  // Reset drops the extra trace and both couplings. It leaves one mode-0, format-16 trace at index
  // 0.
  host.list.Reset();
  ASSERT_EQ(1, host.list.GetCount());
  EXPECT_EQ(16, host.Trace().TraceFormat);
  EXPECT_EQ(0, host.Trace().MeasMode);
  EXPECT_FALSE(host.list.MarkerCouple);
  EXPECT_FALSE(host.list.FunctionDomainCouple);
  EXPECT_EQ(0, host.list.ActiveMeasurement);
}

TEST(TraceList, DistanceToFaultTraceMakesTheSweepLinearOnceListed) {
  FakeTraceHost host;
  // Sweep type 1 is set first. Adding a format-18 trace must then bring SweepMode back to 0.
  host.range->SetSweepType(1);
  host.ResetCounts();
  int tracesSeen = 0;
  // Records the list's size at the moment the list notifies. The expected 2 shows the notification
  // comes after the new trace is listed.
  host.onChanged = [&](TFObject*) { tracesSeen = host.list.GetCount(); };
  host.range->OnChange = [&](TFObject*) {
    // The window resizes every trace; the new one must be whole and listed by now.
    ASSERT_EQ(2, host.list.GetCount());
    for (int i = 0; i < host.list.GetCount(); ++i) host.list.GetMeasurement(i)->ResizeToChannel();
  };
  host.list.AddMeasurement(0, 18);
  EXPECT_EQ(0, host.range->SweepMode);
  EXPECT_EQ(18, host.list.GetMeasurement(1)->TraceFormat);
  EXPECT_EQ(2, tracesSeen);
}

TEST(TraceList, MarkerCoupleOffDropsHorizontalAlignment) {
  FakeTraceHost host;
  host.list.SetMarkerCouple(true);
  // With coupling switched off, an alignment of 1 becomes 2, while 0 is left as it is.
  host.markerAlign = 1;
  host.list.SetMarkerCouple(false);
  EXPECT_EQ(2, host.markerAlign);
  host.markerAlign = 0;
  host.list.SetMarkerCouple(true);
  host.list.SetMarkerCouple(false);
  EXPECT_EQ(0, host.markerAlign);
}

TEST(TraceList, DeleteInHoldModeRestartsOnlyARunningSweep) {
  FakeTraceHost host;
  TScanner& scanner = host.scanner.GetScanner();
  // The scan list holds the host's range, with a bus trigger in hold mode.
  scanner.ScanList.push_back(TScanItem{host.range, {}});
  host.scanner.TriggerSource = TScannerModule::SourceBus;
  host.scanner.TriggerMode = TScannerModule::Hold;
  host.list.AddMeasurement(0, 16);
  host.list.AddMeasurement(0, 16);

  // Held: nothing runs, and nothing is started.
  ASSERT_EQ(TScanner::STOP, scanner.GetState());
  // While the scanner is in STOP, a deletion neither starts it nor refuses the delete.
  host.list.DeleteActiveMeasurement();
  EXPECT_EQ(2, host.list.GetCount());
  EXPECT_EQ(TScanner::STOP, scanner.GetState());

  // Running: stopped around the deletion; the start after it is refused here only because the
  // scanner is not connected (standby).
  std::vector<int> states;
  // WAIT stands for a running sweep. The handler records every state change during the next
  // deletion, and exactly one, STOP, must occur.
  scanner.SetState(TScanner::WAIT);
  scanner.OnChange = [&](TFObject*, int) { states.push_back(scanner.GetState()); };
  host.list.DeleteActiveMeasurement();
  EXPECT_EQ(1, host.list.GetCount());
  EXPECT_EQ((std::vector<int>{TScanner::STOP}), states);
  // The handler captures the local vector by reference, so it is cleared along with the scan list
  // entry before the test body ends.
  scanner.OnChange = nullptr;
  scanner.ScanList.clear();
}

TEST(TraceList, FunctionDomainCoupleTakesTheActiveDomainSilently) {
  FakeTraceHost host;
  host.list.AddMeasurement(0, 16);
  // The active trace is the one just added (index 1). Its domain fields are written directly, so
  // nothing is notified before coupling. Coupling then copies them to trace 0 without a change or
  // a redraw.
  TMeasurement& active = *host.list.GetActive();
  active.FunctionStart = 200;
  active.FunctionStop = 300;
  active.FunctionDomainOn = true;
  host.ResetCounts();
  host.list.SetFunctionDomainCouple(true);
  EXPECT_EQ(0, host.Changes());
  EXPECT_EQ(0, host.redraws);
  const TMeasurement& other = host.Trace(0);
  EXPECT_DOUBLE_EQ(200, other.FunctionStart);
  EXPECT_DOUBLE_EQ(300, other.FunctionStop);
  EXPECT_TRUE(other.FunctionDomainOn);
}

TEST(TraceList, TransformWindowChoiceOfTheChannelWindow) {
  FakeTraceHost host;
  const struct {
    double beta;
    int want;
  } cases[] = {{0, 0}, {0.0009, 0}, {0.002, 3}, {6, 1}, {5.9995, 1}, {13, 2}, {12.5, 3}};
  for (const auto& c : cases) {
    host.timeDomain.Beta = c.beta;
    EXPECT_EQ(c.want, GetChannelTransformWindow(host.Trace())) << c.beta;
  }
}
