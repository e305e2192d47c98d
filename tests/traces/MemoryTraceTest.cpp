// A trace's memory: taking it, processing it with the trace's settings, data math against it,
// recalling it from a Touchstone file, and its sections of a state file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "base/NumberText.h"
#include "common/PeerScript.h"
#include "common/TestEnv.h"
#include "model/MemoRange.h"
#include "model/Range.h"
#include "traces/FakeTraceHost.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"
#include "traces/TraceCodes.h"

namespace {

using tracetest::FakeTraceHost;

// The measurement settings section that SaveToIni and LoadFromIni are given; the memory list's own
// keys such as TraceCount and ActiveMemory live here.
const std::string kSection = "RangeView0Measurement0";
// The first memory's section is the measurement section name with MemoryTrace0 appended; tests
// write damaged RawData and NPoints straight into it.
const std::string kMemorySection = kSection + "MemoryTrace0";

void FillChannel(TRange& range, int seed) {
  for (int i = 0; i < range.GetCount(); ++i) {
    // Data magnitudes swing between 0.1 and 0.5 and phases fall by 0.2 rad per point, so every
    // point differs; the seed shifts both so that tests get different sweeps.
    range.SetPointData(0, i, Polar(0.3 + 0.2 * std::cos(0.05 * i + seed), -0.2 * i + seed));
    // Raw level magnitudes repeat every five points, from 0.02 up to 0.06.
    range.SetPointRawLevel(0, i, Polar(0.01 * (2 + i % 5), 0.1 * i));
  }
}

std::string WriteFile(const std::string& name, const std::string& text) {
  // Files are written under the test environment's root, and the full path is returned so the
  // Touchstone loader gets an absolute name.
  const std::string path = (testenv::Root() / name).string();
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path;
}

// One 12-byte record as hex text.
std::string Record(float f, float level, float phase) {
  std::string out;
  for (float v : {f, level, phase}) {
    uint32_t bits;
    // The float's bits are copied rather than cast so that the test builds exactly the bytes a
    // saved memory would hold.
    std::memcpy(&bits, &v, 4);
    for (int b = 0; b < 4; ++b) {
      static const char* hex = "0123456789ABCDEF";
      // Bytes are emitted from the least significant one up, each as two uppercase hex digits, so
      // one record is 24 characters.
      const unsigned byte = (bits >> (8 * b)) & 0xFF;
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

}  // namespace

TEST(MemoryTrace, StoreIsRefusedWhileAMemoryExists) {
  FakeTraceHost host(51, 100.0, 600.0);
  TMeasurement& t = host.Trace();
  FillChannel(*host.range, 0);
  // The memory list itself must be the last sender the host saw, which shows that a store
  // announces the change.
  ASSERT_TRUE(t.Memories->StoreData());
  EXPECT_EQ(t.Memories, host.senders.back());
  // With one memory present, neither a second store nor a Touchstone recall is accepted, and the
  // count stays at 1.
  EXPECT_FALSE(t.Memories->StoreData());
  EXPECT_FALSE(t.Memories->LoadFromTouchstone("whatever.s1p"));
  EXPECT_EQ(1, t.Memories->GetCount());
  // Clearing empties the list and puts the active index back at 0, after which storing works
  // again.
  t.Memories->Clear();
  EXPECT_EQ(0, t.Memories->GetCount());
  EXPECT_EQ(0, t.Memories->ActiveMemory);
  EXPECT_TRUE(t.Memories->StoreData());
}

TEST(MemoryTrace, IsShownTheWayTheTraceIs) {
  FakeTraceHost host(101, 100.0, 600.0);
  TMeasurement& t = host.Trace();
  FillChannel(*host.range, 1);
  t.Recalculate();
  ASSERT_TRUE(t.Memories->StoreData());
  const TMemoryTrace& m = *t.Memories->GetActiveMemory();
  // For each format the phase offset is three times the format number and smoothing is on only for
  // even formats, so the memory has to follow every display setting the trace applies, not just
  // the format.
  for (int format : {16, 2, 3, 4, 11}) {
    t.SetFormat(format);
    t.SetPhaseOffset(format * 3.0);
    t.SetSmoothing(format % 2 == 0);
    t.SetSmoothingAperture(4);
    SCOPED_TRACE(format);
    ASSERT_EQ(t.GetPointCount(), m.GetPointCount());
    for (int i = 0; i < m.GetPointCount(); ++i) {
      // The real part's tolerance grows with its size; the imaginary part uses a fixed 1e-9.
      ASSERT_NEAR(t.GetDisplayPoint(i).Re, m.GetDisplayPoint(i).Re, 1e-9 * (1 + std::fabs(m.GetDisplayPoint(i).Re)));
      ASSERT_NEAR(t.GetDisplayPoint(i).Im, m.GetDisplayPoint(i).Im, 1e-9);
    }
  }
  // The group-delay stimulus sits between the two points its value comes from.
  t.SetFormat(3);
  // With 101 points over 100..600 MHz the step is 5 MHz, so in this format point 5 stands at the
  // midpoint of 120 and 125, 122.5 MHz, while point 0 stays at the start frequency.
  EXPECT_DOUBLE_EQ(100.0, m.GetPointStimulus(0));
  EXPECT_NEAR((host.range->GetPointFrequency(4) + host.range->GetPointFrequency(5)) / 2, m.GetPointStimulus(5), 1e-9);
}

TEST(MemoryTrace, OtherParameterIsNotCompatible) {
  FakeTraceHost host(51, 100.0, 600.0);
  TMeasurement& t = host.Trace();
  ASSERT_TRUE(t.Memories->StoreData());
  const TMemoryTrace& m = *t.Memories->GetActiveMemory();
  // Measuring another parameter makes the stored memory unusable, and switching back makes it
  // compatible again, so compatibility is checked against the current mode rather than fixed at
  // store time.
  t.SetMeasMode(2);
  EXPECT_FALSE(m.IsCompatible());
  t.SetMeasMode(0);
  EXPECT_TRUE(m.IsCompatible());
}

// Memory frequencies are stored in single precision; processing uses the channel's own.
TEST(MemoryTrace, GroupDelayOfADenseSweepMatchesTheTrace) {
  // 1001 points over a 1 MHz span give the 1 kHz step; at 14 GHz a single-precision frequency
  // cannot resolve such steps.
  FakeTraceHost host(1001, 13899.5, 13900.5);  // 1 kHz steps near 14 GHz
  TMeasurement& t = host.Trace();
  for (int i = 0; i < host.range->GetCount(); ++i) {
    const double f = host.range->GetPointFrequency(i);
    // The phase falls linearly with frequency, so group delay is constant, and the check below
    // expects 2.0 at the middle point.
    host.range->SetPointData(0, i, Polar(0.5, -2 * 3.141592653589793 * f * 1e6 * 2e-9));  // 1 ns one way
  }
  t.SetFormat(3);
  ASSERT_TRUE(t.Memories->StoreData());
  const TMemoryTrace& m = *t.Memories->GetActiveMemory();
  for (int i : {1, 17, 500, 999}) {
    // The tolerance is relative to each displayed value.
    EXPECT_NEAR(t.GetDisplayValue(i), m.GetDisplayValue(i), 1e-6 * std::fabs(t.GetDisplayValue(i))) << i;
  }
  EXPECT_NEAR(2.0, t.GetDisplayValue(500), 1e-6);

  // The same after a state round trip onto the same channel, within what single-precision
  // phases allow (single-precision frequencies would be off by 2 % or more).
  TMemIniFile ini;
  t.Memories->SaveToIni(ini, kSection);
  // Loading into the same list replaces the stored memory instead of adding to it, which is why
  // the count stays at 1.
  t.Memories->LoadFromIni(ini, kSection);
  ASSERT_EQ(1, t.Memories->GetCount());
  const TMemoryTrace& loaded = *t.Memories->GetActiveMemory();
  for (int i : {1, 17, 500, 999}) {
    EXPECT_NEAR(t.GetDisplayValue(i), loaded.GetDisplayValue(i), 0.02) << i;
  }
}

TEST(MemoryTrace, RawDataRoundTripToSinglePrecision) {
  FakeTraceHost host(21, 100.0, 300.0);
  TMeasurement& t = host.Trace();
  FillChannel(*host.range, 2);
  // A zero point has a level of minus infinity dB in the saved record.
  host.range->SetPointData(0, 4, {0.0, 0.0});
  ASSERT_TRUE(t.Memories->StoreData());
  TMemIniFile ini;
  t.Memories->SaveToIni(ini, kSection);
  EXPECT_EQ(1, ini.ReadInteger(kSection, "TraceCount", -1));
  const std::string raw = ini.ReadString(kMemorySection, "RawData", "");
  // 21 points times three four-byte floats, at two hex digits per byte.
  EXPECT_EQ(21u * 24u, raw.size());
  for (char c : raw) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));

  // A second host with the same sweep loads the section, so nothing carries over from the first
  // channel.
  FakeTraceHost other(21, 100.0, 300.0);
  TMeasurement& u = other.Trace();
  u.Memories->LoadFromIni(ini, kSection);
  ASSERT_EQ(1, u.Memories->GetCount());
  const TMemoryTrace& m = *u.Memories->GetActiveMemory();
  ASSERT_EQ(21, m.MemoRange->GetCount());
  for (int i = 0; i < 21; ++i) {
    const TComplex want = host.range->GetPointData(0, i);
    const TComplex got = m.MemoRange->GetPointValue(i);
    if (i == 4) {
      EXPECT_EQ(TComplex{}, got);  // minus infinity dB reads back as no data
      continue;
    }
    // The magnitude tolerance is relative and close to single-precision resolution; the phase is
    // compared modulo 2π so a wrapped angle still matches.
    EXPECT_NEAR(Abs(want), Abs(got), 2e-7 * Abs(want)) << i;
    EXPECT_NEAR(std::remainder(Arg(want) - Arg(got), 2 * 3.141592653589793), 0.0, 4e-7) << i;
    EXPECT_FLOAT_EQ(static_cast<float>(host.range->GetPointFrequency(i)), m.MemoRange->PointFrequency(i));
  }
}

TEST(MemoryTrace, BadRawDataTable) {
  // Two valid records; each case below damages or extends them.
  const std::string good = Record(100.f, -6.f, 0.5f) + Record(110.f, -7.f, 0.25f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::string raw;
    int memories;  // memories after the load
    int points;    // points of the memory when kept
  };
  // An odd length or a non-hex digit keeps a memory with no points, bytes short of a whole record
  // are dropped, and a minus infinity level is kept as a point. An infinite level or phase, or a
  // NaN in any field, drops the memory altogether.
  const Case cases[] = {
      {"whole records", good, 1, 2},
      {"odd length", good + "A", 1, 0},
      {"not hex", good.substr(0, 10) + "ZZ" + good.substr(12), 1, 0},
      {"bytes beyond whole records", good + "0102", 1, 2},
      {"minus infinity level", good + Record(120.f, -inf, 0.f), 1, 3},
      {"infinite level", good + Record(120.f, inf, 0.f), 0, 0},
      {"NaN level", good + Record(120.f, nan, 0.f), 0, 0},
      {"NaN frequency", Record(nan, 0.f, 0.f) + good, 0, 0},
      {"infinite phase", good + Record(120.f, 0.f, -inf), 0, 0},
      {"empty", "", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTraceHost host(21, 100.0, 300.0);
    TMemIniFile ini;
    // Only the count and the raw data are written, so the loader must cope with every other key
    // being absent.
    ini.WriteInteger(kSection, "TraceCount", 1);
    ini.WriteString(kMemorySection, "RawData", c.raw);
    TMeasurement& t = host.Trace();
    t.Memories->LoadFromIni(ini, kSection);
    ASSERT_EQ(c.memories, t.Memories->GetCount());
    if (c.memories) {
      EXPECT_EQ(c.points, t.Memories->GetActiveMemory()->GetPointCount());
    }
    // Data math with a memory of another point count never serves.
    t.SetDataMath(2);
    // No case yields 21 points, so asking for data math 2 always leaves DataMath at 4.
    EXPECT_EQ(4, t.DataMath);
  }
}

// A memory whose records do not match its sweep is refused by a check that says how many it
// holds: one point as one, more than a memory can hold as that.
TEST(MemoryTrace, TheStateCheckSaysWhatTheRecordsHold) {
  struct Case {
    int records;
    const char* says;
  };
  const Case cases[] = {
      {1, "holds 1 point where its sweep has 201"},
      {3, "holds 3 points where its sweep has 201"},
      {TMemoRange::MaxPoints + 1, "holds more than 16001 points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::string raw;
    const std::string one = Record(100.f, -6.f, 0.5f);
    raw.reserve(one.size() * static_cast<size_t>(c.records));
    for (int i = 0; i < c.records; ++i) raw += one;
    TMemIniFile ini;
    // For the small cases NPoints is 201, so the records disagree with the sweep. For the
    // oversized case NPoints equals the record count, so the message must name the limit rather
    // than a mismatch.
    ini.WriteInteger(kMemorySection, "NPoints", c.records > TMemoRange::MaxPoints ? c.records : 201);
    ini.WriteString(kMemorySection, "RawData", raw);
    try {
      TMemoryTrace::CheckIni(ini, kMemorySection, true);
      // Reaching this line means CheckIni accepted the section instead of throwing EAbort.
      ADD_FAILURE() << "taken";
    } catch (const EAbort& e) {
      const std::string what = e.what();
      // The message must also name the section, so a user can find the bad entry in the state
      // file.
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      EXPECT_NE(what.find(kMemorySection), std::string::npos) << what;
    }
  }
}

TEST(MemoryTrace, CountAndActiveMemoryAreClamped) {
  FakeTraceHost host(21, 100.0, 300.0);
  TMeasurement& t = host.Trace();
  ASSERT_TRUE(t.Memories->StoreData());
  TMemIniFile ini;
  t.Memories->SaveToIni(ini, kSection);
  // The file claims five memories and an active index of 3, and a second section carries copied
  // raw data.
  ini.WriteInteger(kSection, "TraceCount", 5);
  ini.WriteInteger(kSection, "ActiveMemory", 3);
  ini.WriteString(kSection + "MemoryTrace1", "RawData", ini.ReadString(kMemorySection, "RawData", ""));
  t.Memories->LoadFromIni(ini, kSection);
  // Despite those claims, only one memory is kept and the active index is pulled back into range.
  EXPECT_EQ(1, t.Memories->GetCount());
  EXPECT_EQ(0, t.Memories->ActiveMemory);
  // A negative count leaves the list empty, and GetActiveMemory then returns null rather than an
  // out-of-range entry.
  ini.WriteInteger(kSection, "TraceCount", -2);
  t.Memories->LoadFromIni(ini, kSection);
  EXPECT_EQ(0, t.Memories->GetCount());
  EXPECT_EQ(nullptr, t.Memories->GetActiveMemory());
}

// A memory with fewer stored points than its stimulus says never serves data math.
TEST(MemoryTrace, DataMathNeedsEqualPointCounts) {
  FakeTraceHost host(21, 100.0, 300.0);
  TMeasurement& t = host.Trace();
  FillChannel(*host.range, 0);
  ASSERT_TRUE(t.Memories->StoreData());
  TMemIniFile ini;
  t.Memories->SaveToIni(ini, kSection);
  const std::string raw = ini.ReadString(kMemorySection, "RawData", "");
  // Keeping ten 24-character records leaves 10 points against the 21 the stimulus describes.
  ini.WriteString(kMemorySection, "RawData", raw.substr(0, 10 * 24));
  t.Memories->LoadFromIni(ini, kSection);
  ASSERT_EQ(1, t.Memories->GetCount());
  EXPECT_EQ(10, t.Memories->GetActiveMemory()->GetPointCount());
  // Data math is requested but ends at 4, and IsMemoryValid reports the memory unusable.
  t.SetDataMath(0);
  EXPECT_EQ(4, t.DataMath);
  EXPECT_FALSE(t.IsMemoryValid());
}

TEST(MemoryTrace, TouchstoneRecall) {
  // Real and imaginary pairs at 100, 150 and 200 MHz with a 50 ohm reference and CRLF line ends.
  const std::string file =
      "! three points\r\n# MHz S RI R 50\r\n100 0.5 0\r\n150 0 0.25\r\n200 -0.1 0\r\n";
  struct Case {
    const char* name;
    int mode;
    TComplex at150;
  };
  // The second name's mixed-case extension must be accepted just like the lower-case one.
  const Case cases[] = {{"recall.s1p", 0, {0, 0.25}}, {"lower.S1p", 0, {0, 0.25}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTraceHost host(11, 100.0, 200.0);
    TMeasurement& t = host.Trace();
    t.SetMeasMode(c.mode);
    const std::string path = WriteFile(c.name, file);
    // Counts are reset so that the sender checked below comes from this recall alone.
    host.ResetCounts();
    ASSERT_TRUE(t.Memories->LoadFromTouchstone(path));
    EXPECT_EQ(t.Memories, host.senders.back());
    const TMemoryTrace& m = *t.Memories->GetActiveMemory();
    // The channel has 11 points at 10 MHz steps, and point 5 falls exactly on the file's 150 MHz
    // sample, so it must read that sample to 1e-12.
    ASSERT_EQ(11, m.MemoRange->GetCount());
    const TComplex v = m.MemoRange->GetPointValue(5);
    EXPECT_NEAR(c.at150.Re, v.Re, 1e-12);
    EXPECT_NEAR(c.at150.Im, v.Im, 1e-12);
    EXPECT_FLOAT_EQ(150.f, m.MemoRange->PointFrequency(5));
  }
}

// A memory recalled from a file stands where the channel's data stand: at the conversion's
// impedance while the conversion is on, whatever reference the file was written in.
TEST(MemoryTrace, TouchstoneRecallFollowsTheImpedanceConversion) {
  FakeTraceHost host(3, 100.0, 300.0);
  TRange& channel = *host.range;
  channel.SetZConversionEnabled(true);
  channel.SetZConversionValue(0, 75);
  // Enabling the conversion at 75 ohm makes ZConvActive 1; both recalls below depend on this.
  ASSERT_EQ(channel.ZConvActive, 1);
  const std::vector<TComplex> at50 = {{0.5, 0}, {0, 0.25}, {-0.1, 0.3}};

  // A file measured in a 50 ohm system: the memory holds what scikit-rf sees from 75 ohm.
  std::string file = "# MHz S RI R 50\n";
  // The peer script is asked to renormalize each point from 50 to 75 ohm, and it answers with
  // point lines holding a real and an imaginary part.
  std::string ask = "z 50 75\n";
  for (size_t i = 0; i < at50.size(); ++i) {
    file += std::to_string(100 * (i + 1)) + " " + FloatToText(at50[i].Re) + " " + FloatToText(at50[i].Im) + "\n";
    ask += FloatToText(at50[i].Re) + " " + FloatToText(at50[i].Im) + "\n";
  }
  std::vector<TComplex> peer;
  std::istringstream answer(AskPeerScript("zconversion.py", ask));
  for (std::string word; answer >> word;) {
    double re = 0, im = 0;
    // Words other than point, and point lines without two numbers, are skipped.
    if (word == "point" && answer >> re >> im) peer.push_back({re, im});
  }
  // An empty answer means the peer could not run, so the test is skipped rather than failed.
  if (peer.empty()) GTEST_SKIP() << "scikit-rf is missing";
  ASSERT_EQ(peer.size(), at50.size());
  TMeasurement& t = host.Trace();
  ASSERT_TRUE(t.Memories->LoadFromTouchstone(WriteFile("at50.s1p", file)));
  for (int i = 0; i < 3; ++i)
    EXPECT_LE(Abs(t.Memories->GetActiveMemory()->MemoRange->GetPointValue(i) - peer[static_cast<size_t>(i)]), 1e-6) << i;
  // Clearing the list is needed, since a new recall is refused while a memory exists.
  t.Memories->Clear();

  // A file this channel wrote with the conversion on: the memory equals the data it stored.
  for (int i = 0; i < 3; ++i) {
    channel.SetPointData(0, i, at50[static_cast<size_t>(i)]);
    // After processing, GetPointData reads the converted values, which SaveTouchstone then writes
    // out; reloading must give them back without converting them a second time.
    channel.ProcessPoint(i);
  }
  const std::string stored = (testenv::Root() / "converted.s1p").string();
  channel.SaveTouchstone(stored, 0, 0, 0);
  ASSERT_TRUE(t.Memories->LoadFromTouchstone(stored));
  for (int i = 0; i < 3; ++i)
    EXPECT_LE(Abs(t.Memories->GetActiveMemory()->MemoRange->GetPointValue(i) - channel.GetPointData(0, i)), 1e-6) << i;
}

// Every measured parameter a trace can show: a Touchstone file gives S11 and nothing else, so
// only an S11 trace's memory is filled; any other keeps what it had and counts no point as data.
TEST(MemoryRecall, RecalledFileHoldsDataOnlyForTheParameterItGives) {
  const std::string path =
      WriteFile("kinds.s1p", "# MHz S RI R 50\r\n100 0.5 0\r\n150 0 0.25\r\n200 -0.1 0\r\n");
  struct Kind {
    int mode;
    bool recalled;
  };
  // Only the S11 mode expects a recall; the four receiver and power modes must refuse the file.
  const Kind kinds[] = {{tracecodes::S11, true},    {tracecodes::AbsA, false}, {tracecodes::AbsB, false},
                        {tracecodes::Power, false}, {tracecodes::AbsR, false}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(tracecodes::MeasModeName(k.mode));
    FakeTraceHost host(11, 100.0, 200.0);
    TMeasurement& t = host.Trace();
    t.SetMeasMode(k.mode);
    host.ResetCounts();
    EXPECT_EQ(k.recalled, t.Memories->LoadFromTouchstone(path));
    if (!k.recalled) {
      EXPECT_EQ(0, t.Memories->GetCount());
      // A refused recall must not notify the host of any change.
      EXPECT_EQ(0, host.Changes());
      continue;
    }
    ASSERT_EQ(1, t.Memories->GetCount());
    const TMemoryTrace& m = *t.Memories->GetActiveMemory();
    // All 11 channel points lie inside the file's 100..200 MHz span, so each one must count as
    // data.
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(m.PointHoldsData(i)) << i;
  }
}

TEST(MemoryTrace, FailedRecallCreatesNothing) {
  FakeTraceHost host(11, 100.0, 200.0);
  TMeasurement& t = host.Trace();
  const std::string empty = WriteFile("empty.s1p", "");
  const std::string one = WriteFile("one.s1p", "# MHz S RI R 50\n100 0.5 0\n");
  // An empty file, a single point and a missing path each fail, leave the list empty and notify
  // nothing; counts are reset for each path.
  for (const std::string& path : {empty, one, (testenv::Root() / "missing.s1p").string()}) {
    host.ResetCounts();
    EXPECT_FALSE(t.Memories->LoadFromTouchstone(path)) << path;
    EXPECT_EQ(0, t.Memories->GetCount());
    EXPECT_EQ(0, host.Changes());
  }
}

// A file whose frequencies fall gives no memory: between two swapped points the value would
// come from the wrong segment.
TEST(MemoryTrace, TouchstoneFallingRecallCreatesNothing) {
  FakeTraceHost host(11, 100.0, 200.0);
  TMeasurement& t = host.Trace();
  const std::string swapped =
      WriteFile("swapped.s1p", "# MHz S RI R 50\n100 0.1 0\n160 0.16 0\n130 0.13 0\n200 0.2 0\n");
  host.ResetCounts();
  EXPECT_FALSE(t.Memories->LoadFromTouchstone(swapped));
  EXPECT_EQ(0, t.Memories->GetCount());
  EXPECT_EQ(0, host.Changes());
}

TEST(MemoryTrace, FuzzedMemorySections) {
  FakeTraceHost host(31, 100.0, 400.0);
  TMeasurement& t = host.Trace();
  FillChannel(*host.range, 5);
  ASSERT_TRUE(t.Memories->StoreData());
  TMemIniFile ini;
  t.Memories->SaveToIni(ini, kSection);
  const std::string raw = ini.ReadString(kMemorySection, "RawData", "");
  // A fixed seed makes all 200 damaged sections reproducible from one run to the next.
  std::mt19937 rng(11);
  for (int n = 0; n < 200; ++n) {
    std::string damaged = raw;
    // The four kinds of damage rotate: truncation, random hex overwrites, an oversized all-digit
    // table, and random bytes of up to 399 characters.
    switch (n % 4) {
      // The new length may be anything from zero to the full table.
      case 0: damaged.resize(rng() % (raw.size() + 1)); break;
      case 1:
        // The saved table of 31 points is never empty, so taking the modulo of its size is
        // defined.
        for (int k = 0; k < 8; ++k) damaged[rng() % damaged.size()] = "0123456789ABCDEF7F"[rng() % 18];
        break;
      case 2: damaged = std::string(12 * 2 * 16050, '4'); break;  // more records than a channel has
      default:
        damaged.assign(rng() % 400, ' ');
        for (char& ch : damaged) ch = static_cast<char>(rng() % 256);
    }
    ini.WriteString(kMemorySection, "RawData", damaged);
    // NPoints ranges from -100 to 39899, which covers negative values and values far beyond any
    // sweep.
    ini.WriteString(kMemorySection, "NPoints", std::to_string(static_cast<int>(rng() % 40000) - 100));
    t.Memories->LoadFromIni(ini, kSection);
    // Whatever the damage, loading yields at most one memory, and the loop goes on into data math
    // and recalculation with it.
    ASSERT_LE(t.Memories->GetCount(), 1);
    t.SetDataMath(static_cast<int>(rng() % 5));
    t.Recalculate();
    if (const TMemoryTrace* m = t.Memories->GetActiveMemory()) {
      // Indexes run from -1 to the point count inclusive, one past each end, and the calls there
      // must return without failing.
      for (int i = -1; i <= m->GetPointCount(); ++i) {
        (void)m->GetPointStimulus(i);
        (void)m->GetDisplayValue(i);
      }
    }
  }
}
