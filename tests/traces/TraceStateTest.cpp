// The trace list's and the traces' sections of a state file: round trip, defaults of missing
// keys, and hostile or damaged sections loaded into the setters' ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "base/MemIniFile.h"
#include "traces/FakeTraceHost.h"
#include "traces/Format.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"

namespace {

using tracetest::FakeTraceHost;

// Each trace is stored under this name followed by "Measurement" and the trace's index, as the
// hostile cases write "RangeView0Measurement0".
const std::string kSection = "RangeView0";

// Every key of a section text, as "key=value" lines.
std::string SectionText(const TMemIniFile& ini) { return ini.GetText(); }

}  // namespace

TEST(TraceState, RoundTripKeepsEverySetting) {
  FakeTraceHost host;
  TMeasureList& list = host.list;
  // Three traces: the default one, mode 2 with format 7, and mode 0 with format 3. Trace 2 then
  // gets a non-default value for every setting checked below, and trace 1 is made active with
  // marker coupling on.
  list.AddMeasurement(2, 7);
  list.AddMeasurement(0, 3);
  TMeasurement& t = *list.GetMeasurement(2);
  t.SetPhaseOffset(12.5);
  t.SetElectricalDelay(3.25e-9);
  t.SetSmoothingAperture(7.5);
  t.SetSmoothing(true);
  t.SetMaxHold(true);
  t.SetConversionOn(true);
  t.SetConversionType(2);
  t.Offset = 0.125;
  t.SetScaleDiv(2.5);
  t.SetRefValue(3);
  t.SetRefPosition(2);
  ASSERT_TRUE(t.Memories->StoreData());
  t.SetDataMath(1);
  t.SetLimitTest(true);
  t.SetShowRippleFailSign(true);
  list.SetActive(1);
  list.SetMarkerCouple(true);

  TMemIniFile ini;
  list.SaveToIni(ini, kSection);

  FakeTraceHost other;
  // Loading into a separate host shows that the section alone carries the state.
  other.list.LoadFromIni(ini, kSection);
  ASSERT_EQ(3, other.list.GetCount());
  EXPECT_EQ(1, other.list.ActiveMeasurement);
  EXPECT_TRUE(other.list.MarkerCouple);
  const TMeasurement& u = *other.list.GetMeasurement(2);
  EXPECT_EQ(2, u.TraceIndex);
  EXPECT_EQ(t.TraceFormat, u.TraceFormat);
  EXPECT_EQ(1, u.DataMath);
  EXPECT_DOUBLE_EQ(12.5, u.PhaseOffset);
  EXPECT_DOUBLE_EQ(3.25e-9, u.ElectricalDelay);
  EXPECT_DOUBLE_EQ(7.5, u.SmoAperture);
  EXPECT_TRUE(u.Smoothing);
  EXPECT_TRUE(u.EnableMaxHold);
  EXPECT_TRUE(u.ConversionOn);
  EXPECT_EQ(2, u.ConversionType);
  EXPECT_DOUBLE_EQ(0.125, u.Offset);
  EXPECT_DOUBLE_EQ(2.5, u.GetScaleDiv());
  EXPECT_DOUBLE_EQ(3, u.GetRefValue());
  EXPECT_EQ(2, u.GetRefPosition());
  EXPECT_TRUE(u.LimitTest);
  EXPECT_TRUE(u.ShowRippleFailSign);
  // The stored memory is saved and restored as one memory.
  EXPECT_EQ(1, u.Memories->GetCount());
  EXPECT_EQ(2, other.list.GetMeasurement(1)->MeasMode);
  EXPECT_EQ(7, other.list.GetMeasurement(1)->TraceFormat);

  // Writing the loaded list again gives the same text.
  TMemIniFile again;
  other.list.SaveToIni(again, kSection);
  // Saving, loading and saving again reproduces the first text exactly.
  EXPECT_EQ(SectionText(ini), SectionText(again));
}

TEST(TraceState, MissingKeysGiveOneDefaultTrace) {
  FakeTraceHost host;
  host.list.AddMeasurement(2, 0);
  TMemIniFile ini;
  host.ResetCounts();
  // An empty file sends no notification. The host's extra trace is discarded, and one trace with
  // the defaults remains.
  host.list.LoadFromIni(ini, kSection);
  EXPECT_EQ(0, host.Changes());
  ASSERT_EQ(1, host.list.GetCount());
  const TMeasurement& t = host.Trace();
  EXPECT_EQ(0, t.MeasMode);
  EXPECT_EQ(16, t.TraceFormat);
  EXPECT_DOUBLE_EQ(1.0, t.SmoAperture);
  EXPECT_EQ(4, t.DataMath);
  // Every format's scale as a fresh trace has it.
  FakeTraceHost fresh;
  // Missing keys also reset every format's reference position, scale and reference value to a
  // fresh trace's values, not only those of the current format.
  for (int code = 0; code < TMeasurement::FormatCount; ++code) {
    const TFormat* f = t.GetFormat(code);
    const TFormat* d = fresh.Trace().GetFormat(code);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(d->RefPosition, f->RefPosition) << code;
    EXPECT_DOUBLE_EQ(d->ScaleDiv, f->ScaleDiv) << code;
    EXPECT_DOUBLE_EQ(d->RefValue, f->RefValue) << code;
  }
}

TEST(TraceState, CountIsLimitedToFour) {
  FakeTraceHost host;
  TMemIniFile ini;
  // A count of 7 loads four traces, and active 9 becomes 3, the last index. The same host and file
  // are then reloaded with -3 and -2, which give one trace and active 0.
  ini.WriteInteger(kSection, "CountMeasurement", 7);
  ini.WriteInteger(kSection, "ActiveMeasurement", 9);
  host.list.LoadFromIni(ini, kSection);
  EXPECT_EQ(4, host.list.GetCount());
  EXPECT_EQ(3, host.list.ActiveMeasurement);
  ini.WriteInteger(kSection, "CountMeasurement", -3);
  ini.WriteInteger(kSection, "ActiveMeasurement", -2);
  host.list.LoadFromIni(ini, kSection);
  EXPECT_EQ(1, host.list.GetCount());
  EXPECT_EQ(0, host.list.ActiveMeasurement);
}

TEST(TraceState, HostileSectionLoadsClamped) {
  struct Case {
    const char* key;
    const char* value;
    // What the loaded trace must show.
    std::function<bool(const TMeasurement&)> check;
  };
  const std::string t0 = kSection + "Measurement0";
  // Enumerations out of range either fall back to a default (mode 0, format 16, math 4) or, for
  // ConversionType, are clamped to 0 or 3. NaN and infinite numbers give the default (aperture
  // 1.0, phase 0, delay 0, offset 0), while finite ones are clamped. "1e999" exceeds the double
  // range and gives 0.
  const Case cases[] = {
      {"MeasMode", "5", [](const TMeasurement& t) { return t.MeasMode == 0; }},
      {"MeasMode", "-1", [](const TMeasurement& t) { return t.MeasMode == 0; }},
      {"TraceFormat", "0", [](const TMeasurement& t) { return t.TraceFormat == 16; }},
      {"TraceFormat", "57", [](const TMeasurement& t) { return t.TraceFormat == 16; }},
      {"TraceFormat", "-4", [](const TMeasurement& t) { return t.TraceFormat == 16; }},
      {"ConversionType", "12", [](const TMeasurement& t) { return t.ConversionType == 3; }},
      {"ConversionType", "-12", [](const TMeasurement& t) { return t.ConversionType == 0; }},
      {"DataMath", "9", [](const TMeasurement& t) { return t.DataMath == 4; }},
      {"DataMath", "-1", [](const TMeasurement& t) { return t.DataMath == 4; }},
      {"SmoAperture", "1e300", [](const TMeasurement& t) { return t.SmoAperture == 20; }},
      {"SmoAperture", "0", [](const TMeasurement& t) { return t.SmoAperture == 0.01; }},
      {"SmoAperture", "nan", [](const TMeasurement& t) { return t.SmoAperture == 1.0; }},
      {"PhaseOffset", "-1e9", [](const TMeasurement& t) { return t.PhaseOffset == -360; }},
      {"PhaseOffset", "inf", [](const TMeasurement& t) { return t.PhaseOffset == 0; }},
      {"ElectricalDelay", "55", [](const TMeasurement& t) { return t.ElectricalDelay == 10; }},
      {"ElectricalDelay", "1e999", [](const TMeasurement& t) { return t.ElectricalDelay == 0; }},
      {"Offset", "nan", [](const TMeasurement& t) { return t.Offset == 0; }},
      {"Port", "77", [](const TMeasurement& t) { return t.Port == 0; }},
      {"ScaleDiv16", "-5", [](const TMeasurement& t) { return t.GetScaleDiv() == 0.001; }},
      {"RefPosition16", "99", [](const TMeasurement& t) { return t.GetRefPosition() >= 0 && t.GetRefPosition() <= 20; }},
      {"RefValue16", "1e12", [](const TMeasurement& t) { return t.GetRefValue() == 1000; }},
  };
  // Each case starts from a host's own saved section, overwrites one key of trace 0 and loads it
  // back, so only that key differs from a valid file.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    FakeTraceHost host;
    TMemIniFile ini;
    host.list.SaveToIni(ini, kSection);
    ini.WriteString(t0, c.key, c.value);
    host.list.LoadFromIni(ini, kSection);
    ASSERT_EQ(1, host.list.GetCount());
    EXPECT_TRUE(c.check(host.Trace()));
    // The loaded trace computes without trouble.
    host.Trace().Recalculate();
    host.Trace().FinishSweep();
  }
}

TEST(TraceState, StoredFormatNotAllowedFallsBack) {
  struct Case {
    int mode;
    bool conversion;
    int format;
    int want;
  };
  // The stored format is checked against the stored mode and conversion. Mode 0 with 0 gives 16,
  // and mode 0 with conversion on and 11 gives 7. Mode 2 with 16 and mode 4 with 3 both give 0,
  // while mode 6 keeps 7.
  const Case cases[] = {{0, false, 0, 16}, {0, true, 11, 7}, {2, false, 16, 0}, {4, false, 3, 0}, {6, false, 7, 7}};
  for (const Case& c : cases) {
    FakeTraceHost host;
    TMemIniFile ini;
    const std::string t0 = kSection + "Measurement0";
    ini.WriteInteger(t0, "MeasMode", c.mode);
    ini.WriteBool(t0, "ConversionOn", c.conversion);
    ini.WriteInteger(t0, "TraceFormat", c.format);
    host.list.LoadFromIni(ini, kSection);
    EXPECT_EQ(c.want, host.Trace().TraceFormat) << c.mode << " " << c.format;
  }
}

// Truncated, oversized and random sections: the load never fails and always gives one to four
// usable traces.
TEST(TraceState, FuzzedSectionsLoad) {
  // A 51-point channel with a second trace and a stored memory. Its saved text is the base that
  // each round damages.
  FakeTraceHost host(51, 100.0, 600.0);
  host.list.AddMeasurement(2, 7);
  host.Trace().SetSmoothing(true);
  ASSERT_TRUE(host.Trace().Memories->StoreData());
  TMemIniFile good;
  host.list.SaveToIni(good, kSection);
  const std::string text = good.GetText();

  std::mt19937 rng(4);
  for (int n = 0; n < 60; ++n) {
    std::string damaged = text;
    // The damage rotates through four kinds: a cut at a random length, 40 random bytes written
    // over the text, an appended trace section with a RawData value of about 200000 characters,
    // and a section of up to 3000 random bytes.
    switch (n % 4) {
      case 0: damaged.resize(rng() % (text.size() + 1)); break;  // truncated
      case 1:
        for (int k = 0; k < 40; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng() % 256);
        break;
      case 2: damaged += "\n[" + kSection + "Measurement0]\nRawData=" + std::string(200000 + rng() % 7, 'F') + "\n"; break;
      default: {
        damaged.clear();
        for (int k = 0, len = static_cast<int>(rng() % 3000); k < len; ++k) damaged += static_cast<char>(rng() % 256);
        damaged = "[" + kSection + "]\n" + damaged;
      }
    }
    TMemIniFile ini;
    ini.LoadFromBytes(damaged);
    host.list.LoadFromIni(ini, kSection);
    // After each load there must be one to four traces, a valid active index, an allowed format
    // and at most one memory per trace.
    ASSERT_GE(host.list.GetCount(), 1);
    ASSERT_LE(host.list.GetCount(), 4);
    ASSERT_GE(host.list.ActiveMeasurement, 0);
    ASSERT_LT(host.list.ActiveMeasurement, host.list.GetCount());
    for (int i = 0; i < host.list.GetCount(); ++i) {
      TMeasurement& t = *host.list.GetMeasurement(i);
      EXPECT_TRUE(t.IsFormatAllowed(t.TraceFormat));
      EXPECT_LE(t.Memories->GetCount(), 1);
      t.Recalculate();
      // Every point is run through ProcessSweepPoint and then the sweep is finished, so damaged
      // buffers are exercised as well as the settings.
      for (int k = 0; k < t.GetPointCount(); ++k) t.ProcessSweepPoint(k);
      t.FinishSweep();
    }
  }
}
