/*
 * Tests for a single segment of a segment sweep and for a TRange's segment table. They cover the
 * binary record of one segment, IFBW snapping, the per-segment setters and their limits, and
 * inserting and deleting segments. They also cover reading and writing the table as ini keys
 * through ReadSegmentKeys, WriteSegmentKeys, LoadSegmentTable and SaveSegmentTable, with files
 * written under testenv::Root. Loading a bad file throws EAbort and leaves the channel's table and
 * flags unchanged, while ReadSegmentKeys limits values one by one and returns false for a table
 * that is too large.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ChannelFakes.h"
#include "base/EAbort.h"
#include "base/LittleEndian.h"
#include "base/MemIniFile.h"
#include "base/NumberText.h"
#include "common/FileBytes.h"
#include "common/TestEnv.h"
#include "model/Range.h"
#include "model/Segment.h"
#include "platform/AtomicFile.h"

namespace {

// Section under which the segment table keys are stored.
const std::string kSection = "SegmentSweepData";

std::string TempPath(const std::string& name) { return (testenv::Root() / name).string(); }

// Builds a segment with the defaults used across these tests: IFBW 10000, no delay and power -10.
TSegment Make(double start, double stop, int points, int ifbw = 10000, double delay = 0, double power = -10) {
  TSegment s;
  s.Start = start;
  s.Stop = stop;
  s.Points = points;
  s.IFBW = ifbw;
  s.Delay = delay;
  s.Power = power;
  return s;
}

// A channel of the fake K30 model with a given segment table.
struct SegmentChannel {
  fakes::ChannelServices services;
  TRange range{nullptr};
  fakes::EventCounter events;

  // The table is applied with the sweep mode before ChangeNotify and the counter are set, so every
  // test starts with zero events.
  explicit SegmentChannel(TSegments table, int sweepMode = TRange::Segm) {
    TRangeSettings s;
    TSegments unused;
    range.GetSettings(s, unused);
    s.SweepMode = sweepMode;
    range.ApplySettings(std::move(table), s);
    range.ChangeNotify = true;
    events.Attach(range);
  }
};

// Start and stop are doubles at offsets 0 and 8, points an integer at 16, IFBW an integer at 20,
// and delay and power doubles at 24 and 32.
TEST(Segment, RecordLayoutIsLittleEndianAtFixedOffsets) {
  const TSegment s = Make(100.5, 2000.25, 401, 3000, 0.125, -7.5);
  uint8_t bytes[TSegment::ByteSize];
  s.WriteBytes(bytes);
  EXPECT_EQ(le::GetF64(bytes + 0), 100.5);
  EXPECT_EQ(le::GetF64(bytes + 8), 2000.25);
  EXPECT_EQ(bytes[16], 0x91);  // 401 = 0x191
  EXPECT_EQ(bytes[17], 0x01);
  EXPECT_EQ(le::GetI32(bytes + 20), 3000);
  EXPECT_EQ(le::GetF64(bytes + 24), 0.125);
  EXPECT_EQ(le::GetF64(bytes + 32), -7.5);
  EXPECT_EQ(TSegment::ReadBytes(bytes), s);
}

// The allowed values are 100, 300, 1000, 3000, 10000 and 30000. 2500 is 500 from 3000 and 1500
// from 1000, so it goes to 3000. 650 lies 350 from both 300 and 1000 and goes to the lower one.
// Anything below 100, negatives included, gives 100, and anything above 30000 gives 30000.
TEST(Segment, NearestIFBWTakesTheLowerOfTwoEquallyNear) {
  const std::pair<double, int32_t> cases[] = {
      {2500, 3000}, {2000, 1000}, {200, 100},  {100000, 30000}, {650, 300},   {0, 100},
      {-5, 100},    {6500, 3000}, {20000, 10000}, {1e300, 30000}, {30000, 30000}, {100, 100},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(TSegment::NearestIFBW(value), expected) << value;
}

TEST(Segment, SetSegmentIFBWSnapsAndReports) {
  SegmentChannel c({Make(1000, 2000, 11)});
  c.range.SetSegmentIFBW(0, 2500);
  EXPECT_EQ(c.range.GetSegmentIFBW(0), 3000);
  EXPECT_EQ(c.events.settings, 1);
  c.range.SetSegmentIFBW(0, 2900);  // snaps to the stored value: nothing
  EXPECT_EQ(c.events.settings, 1);
}

// 16000 + 1 points already fill the total of 16001, so there is no room for a segment of even one
// point.
TEST(Segment, InsertOnAFullTableReturnsFalse) {
  SegmentChannel c({Make(100, 200, 16000), Make(300, 400, 1)});
  const TSegments before = c.range.Segments;
  EXPECT_FALSE(c.range.InsertSegment(0));
  EXPECT_EQ(c.range.Segments, before);
  EXPECT_EQ(c.events.settings, 0);
}

// The new segment comes after segment 0. It starts and stops at segment 0's stop, copies its IFBW,
// delay and power, and takes the 16001 - 16000 = 1 point still free.
TEST(Segment, InsertTakesWhatIsLeftOfTheTotal) {
  SegmentChannel c({Make(100, 200, 16000, 300, 1.5, 0)});
  ASSERT_TRUE(c.range.InsertSegment(0));
  ASSERT_EQ(c.range.GetSegmentCount(), 2);
  EXPECT_EQ(c.range.GetSegment(1), Make(200, 200, 1, 300, 1.5, 0));
  EXPECT_EQ(c.events.change, 1);
  EXPECT_EQ(c.range.GetCount(), 16001);
}

// Two one-point segments are allowed together. Once one is deleted, the segment left is raised to
// 2 points. Deleting the last segment does nothing, as the single settings event shows.
TEST(Segment, DeleteKeepsAtLeastOneSegmentOfTwoPoints) {
  SegmentChannel c({Make(100, 100, 1), Make(300, 300, 1)});
  c.range.DeleteSegment(1);
  ASSERT_EQ(c.range.GetSegmentCount(), 1);
  EXPECT_EQ(c.range.GetSegmentPoints(0), 2);
  c.range.DeleteSegment(0);
  EXPECT_EQ(c.range.GetSegmentCount(), 1);
  EXPECT_EQ(c.events.settings, 1);
}

// A zero-span segment may hold 1 point next to another segment, while a segment with a span needs
// 2. The upper limit is 16001 less the other segments' points, here 16001 - 1 = 16000.
TEST(Segment, PointLimitsDependOnSpanAndTableSize) {
  SegmentChannel two({Make(100, 100, 2), Make(300, 400, 5)});
  two.range.SetSegmentPoints(0, 1);
  EXPECT_EQ(two.range.GetSegmentPoints(0), 1);
  two.range.SetSegmentPoints(1, 1);  // not a zero span
  EXPECT_EQ(two.range.GetSegmentPoints(1), 2);
  two.range.SetSegmentPoints(1, 20000);
  EXPECT_EQ(two.range.GetSegmentPoints(1), 16000);

  SegmentChannel one({Make(100, 100, 5)});
  one.range.SetSegmentPoints(0, 1);
  EXPECT_EQ(one.range.GetSegmentPoints(0), 2);
}

TEST(Segment, OverfullTableStillKeepsTheMinimumPoints) {
  // A table taken as it stands (17002 points): the room of segment 0 is 2 + 16001 - 17002 < 0.
  SegmentChannel c({Make(100, 200, 2), Make(300, 400, 17000)});
  // Asking for 5 gives 2, because the minimum wins over the negative room.
  c.range.SetSegmentPoints(0, 5);
  EXPECT_EQ(c.range.GetSegmentPoints(0), 2);
  EXPECT_FALSE(c.range.InsertSegment(0));
}

// The start and stop setters keep each segment between its neighbours and inside the device band,
// moving the other edge along where needed.
TEST(Segment, StartAndStopEditsKeepTheOrder) {
  SegmentChannel c({Make(100, 200, 3), Make(500, 500, 1), Make(800, 900, 3)});
  c.range.SetSegmentStart(1, 600);  // a 1-point segment moves its stop along
  EXPECT_EQ(c.range.GetSegmentStart(1), 600);
  EXPECT_EQ(c.range.GetSegmentStop(1), 600);
  c.range.SetSegmentStart(1, 50);  // limited to the stop of segment 0
  EXPECT_EQ(c.range.GetSegmentStart(1), 200);
  EXPECT_EQ(c.range.GetSegmentStop(1), 200);
  c.range.SetSegmentStop(0, 150);
  EXPECT_EQ(c.range.GetSegmentStop(0), 150);
  c.range.SetSegmentStart(0, 180);  // stop follows up to the next segment's start
  EXPECT_EQ(c.range.GetSegmentStart(0), 180);
  EXPECT_EQ(c.range.GetSegmentStop(0), 180);
  c.range.SetSegmentStop(2, 20000);  // the device maximum
  EXPECT_EQ(c.range.GetSegmentStop(2), 14000);
  EXPECT_FALSE(c.range.SegmentCenterPriority);
  // With the stop at the band top of 14000, a centre of 13900 leaves half a span of 100, so the
  // segment becomes 13800 to 14000 and centre priority turns on.
  c.range.SetSegmentCenter(2, 13900);
  EXPECT_TRUE(c.range.SegmentCenterPriority);
  EXPECT_EQ(c.range.GetSegmentStart(2), 13800);
  EXPECT_EQ(c.range.GetSegmentStop(2), 14000);
  c.range.SetSegmentSpan(2, 1e308);  // the whole room, centre moved inside it
  EXPECT_EQ(c.range.GetSegmentStart(2), 200);
  EXPECT_EQ(c.range.GetSegmentStop(2), 14000);
  c.range.SetSegmentSpan(1, 50);  // a 1-point segment keeps a zero span
  EXPECT_EQ(c.range.GetSegmentSpan(1), 0);
}

// The delay rounds to a step of 0.005 and is limited to 320: 0.0123 is 2.46 steps, which rounds to
// 2 steps, giving 0.01.
TEST(Segment, DelayAndPowerAreRoundedAndLimited) {
  SegmentChannel c({Make(100, 200, 3)});
  c.range.SetSegmentDelay(0, 0.0123);
  EXPECT_EQ(c.range.GetSegmentDelay(0), 0.01);
  c.range.SetSegmentDelay(0, 500);
  EXPECT_EQ(c.range.GetSegmentDelay(0), 320);
  c.range.SetSegmentPower(0, -7.33);
  EXPECT_EQ(c.range.GetSegmentPower(0), 0);
  const int settings = c.events.settings;
  // Every setter ignores non-finite input with no event and no change, so the segment ends as the
  // valid edits above left it.
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    c.range.SetSegmentDelay(0, bad);
    c.range.SetSegmentPower(0, bad);
    c.range.SetSegmentStart(0, bad);
    c.range.SetSegmentStop(0, bad);
    c.range.SetSegmentCenter(0, bad);
    c.range.SetSegmentSpan(0, bad);
  }
  EXPECT_EQ(c.events.settings, settings);
  EXPECT_EQ(c.range.GetSegment(0), Make(100, 200, 3, 10000, 320, 0));

  // The values a segment holds (a file's: off the step, the list or the power range), set
  // again, change nothing: no report, and the points keep their data.
  SegmentChannel held({Make(100, 200, 3, 2900, 0.0123, -10)});
  // Point 1 is marked as measured, so a needless rebuild of the points would show up as the lost
  // flag.
  held.range.GetPoint(1)->Measured = true;
  held.range.SetSegmentIFBW(0, 2900);
  held.range.SetSegmentDelay(0, 0.0123);
  held.range.SetSegmentPower(0, -10);
  EXPECT_EQ(held.range.GetSegment(0), Make(100, 200, 3, 2900, 0.0123, -10));
  EXPECT_EQ(held.events.settings, 0);
  EXPECT_TRUE(held.range.GetPoint(1)->Measured);
}

// A delay on the step is held as the number typed for it (the keypad refuses one off it), not
// as the step times a count, which lies a bit off it (1.0050000000000001 for 1.005) and goes so
// into a saved state; the common delay rounds to the same step.
TEST(Segment, ADelayOnTheStepIsHeldAsTyped) {
  for (const double typed : {1.005, 2.3, 0.015, 319.995}) {
    SCOPED_TRACE(typed);
    SegmentChannel c({Make(100, 200, 3)});
    c.range.SetSegmentDelay(0, typed);
    EXPECT_EQ(c.range.GetSegmentDelay(0), typed);
    c.range.SetDelay(typed);
    EXPECT_EQ(c.range.CommonDelay, typed);
  }
}

// Outside a segment sweep the table is only data: the edit is reported as settings but not as a
// change, it makes no signal requests, and the channel's point count stays the same.
TEST(Segment, EditingOutsideASegmentSweepOnlyReports) {
  SegmentChannel c({Make(100, 200, 3)}, TRange::Lin);
  const int points = c.range.GetCount();
  c.services.plan.ClearRecords();
  c.range.SetSegmentPoints(0, 7);
  EXPECT_EQ(c.events.settings, 1);
  EXPECT_EQ(c.events.change, 0);
  EXPECT_TRUE(c.services.plan.signalRequests.empty());
  EXPECT_EQ(c.range.GetCount(), points);

  SegmentChannel s({Make(100, 200, 3)});
  s.range.SetSegmentPoints(0, 7);
  EXPECT_EQ(s.events.settings, 1);
  EXPECT_EQ(s.events.change, 1);
  EXPECT_EQ(s.events.changingDuringChange, std::vector<bool>{true});
  // Changing is true only while the change event is delivered, and false afterwards.
  EXPECT_FALSE(s.range.Changing);
  EXPECT_EQ(s.range.GetCount(), 7);
}

TEST(Segment, FileRoundTripRestoresTableAndFlags) {
  // These values test the text form: a delay just over 0.175, a start with 17 significant digits
  // and points adding up to exactly 16001, so the saved file must keep full precision.
  SegmentChannel c({Make(100, 200, 3, 300, 0.175 + 1e-17, -10), Make(200, 200, 1, 30000, 0, 0),
                    Make(1234.5678901234567, 14000, 16001 - 4, 1000, 320, -3.05)});
  c.range.SegmentListPower = true;
  c.range.SegmentListDelay = true;
  c.range.SegmentCenterPriority = true;
  const std::string path = TempPath("roundtrip.seg");
  c.range.SaveSegmentTable(path);

  std::string bytes;
  ASSERT_TRUE(platform::AtomicFile::read(path, bytes));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);

  SegmentChannel d({Make(500, 600, 2)});
  d.range.LoadSegmentTable(path);
  EXPECT_EQ(d.range.Segments, c.range.Segments);
  EXPECT_TRUE(d.range.SegmentListPower);
  EXPECT_FALSE(d.range.SegmentListIFBW);
  EXPECT_TRUE(d.range.SegmentListDelay);
  EXPECT_TRUE(d.range.SegmentCenterPriority);
  // Loading replaces the table and the flags with a single change event.
  EXPECT_EQ(d.events.change, 1);
  EXPECT_EQ(d.range.GetCount(), 16001);
}

// Empty text, a different section, or a count of 0 or less is not an error: the table becomes one
// default segment, and a key such as SegmentStart0 is ignored when the count says there are no
// segments.
TEST(Segment, MissingSectionOrZeroCountLoadsOneDefaultSegment) {
  const TSegment def = TSegment::Default(85);
  for (const std::string& text : {std::string(""), std::string("[Other]\nA=1\n"), std::string("[SegmentSweepData]\nSegmentCount=0\nSegmentStart0=300\n"),
                                 std::string("[SegmentSweepData]\nSegmentCount=-3\n")}) {
    TMemIniFile ini;
    ini.LoadFromBytes(text);
    TSegments table{Make(1, 2, 3)};
    ASSERT_TRUE(ReadSegmentKeys(ini, kSection, table, def)) << text;
    EXPECT_EQ(table, TSegments{def}) << text;
  }
}

// A file that exists but holds no table is refused, unlike the missing file below. The error names
// the path in quotes, and the channel keeps its table without a change event.
TEST(Segment, AFileThatHoldsNoTableIsRefusedAndTheTableKept) {
  const std::vector<std::string> contents = {std::string(""), std::string("[Other]\nA=1\n"),
                                             std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)};
  for (const std::string& bytes : contents) {
    const std::string path = TempPath("foreign.seg");
    testenv::WriteBytes(path, bytes);
    const TSegments before{Make(500, 600, 2), Make(700, 800, 2)};
    SegmentChannel c(before);
    try {
      c.range.LoadSegmentTable(path);
      ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
    } catch (const EAbort& e) {
      // Named, whichever check refuses it first (empty, cut inside a line, no table).
      EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(c.range.Segments, before);
    EXPECT_EQ(c.events.change, 0);
  }
}

// A missing file is not an error and resets the table to one default segment, unlike the refused
// files above.
TEST(Segment, LoadingAMissingFileGivesOneDefaultSegment) {
  SegmentChannel c({Make(500, 600, 2), Make(700, 800, 2)});
  c.range.LoadSegmentTable(TempPath("no-such-file.seg"));
  EXPECT_EQ(c.range.Segments, TSegments{TSegment::Default(85)});
}

// Each unreadable or out-of-range key is replaced or limited on its own. Text and NaN take the
// default 0.3, and a delay of 1e300 is limited to 320. An IFBW of 1e400 gives the default 10000,
// 2999.9 snaps to 3000 and -1e12 to 100. The 50 MiB power string gives the default -10.
TEST(Segment, BadValuesAreDefaultedOrLimited) {
  const TSegment def = TSegment::Default(0.3);
  TMemIniFile ini;
  ini.WriteString(kSection, "SegmentCount", "3");
  ini.WriteString(kSection, "SegmentStart0", "abc");
  ini.WriteString(kSection, "SegmentStop0", "nan");
  ini.WriteString(kSection, "SegmentPoints0", "-7");
  ini.WriteString(kSection, "SegmentIFBW0", "1e400");
  ini.WriteString(kSection, "SegmentDelay0", "1e300");
  ini.WriteString(kSection, "SegmentOutPower0", std::string(50 * 1024 * 1024, '7'));
  // The comma is read as a decimal point, so 1,5e3 becomes 1500.
  ini.WriteString(kSection, "SegmentStart1", "1,5e3");
  ini.WriteString(kSection, "SegmentStop1", "inf");
  ini.WriteString(kSection, "SegmentIFBW1", "2999.9");
  ini.WriteString(kSection, "SegmentDelay1", "-4");
  ini.WriteString(kSection, "SegmentIFBW2", "-1e12");
  TSegments table;
  ASSERT_TRUE(ReadSegmentKeys(ini, kSection, table, def));
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0], Make(0.3, 0.3, 1, 10000, 320, -10));
  // Segment 1 keeps a start above its stop: the key reader checks values one by one, not their
  // order, which LoadSegmentTable does check.
  EXPECT_EQ(table[1], Make(1500, 0.3, 2, 3000, 0, -10));
  EXPECT_EQ(table[2], Make(0.3, 0.3, 2, 100, 0, -10));
}

// Each case is too large in a different way: a billion segments, or 16002 one-point segments.
// Others hold 2 x 10000 or 1 x 20000 points, over the 16001 total. The last holds 2 x 2147483647
// points, a sum that does not fit in 32 bits. Both the key reader and the file loader must refuse
// the table without touching the current one.
TEST(Segment, OversizedTablesAreRefusedAndChangeNothing) {
  SegmentChannel c({Make(500, 600, 2)});
  const TSegments before = c.range.Segments;
  struct Case {
    const char* count;
    const char* points;
  };
  for (const Case& k : {Case{"1000000000", "2"}, Case{"16002", "1"}, Case{"2", "10000"}, Case{"1", "20000"},
                        Case{"2", "2147483647"}}) {
    TMemIniFile ini;
    ini.WriteString(kSection, "SegmentCount", k.count);
    ini.WriteString(kSection, "SegmentPoints0", k.points);
    ini.WriteString(kSection, "SegmentPoints1", k.points);
    TSegments table = before;
    EXPECT_FALSE(ReadSegmentKeys(ini, kSection, table, TSegment::Default(85))) << k.count << " " << k.points;
    EXPECT_EQ(table, before);

    const std::string path = TempPath("big.seg");
    // Rename gives the ini the file path and UpdateFile writes it there for LoadSegmentTable to
    // read.
    ini.Rename(path, false);
    ini.UpdateFile();
    EXPECT_THROW(c.range.LoadSegmentTable(path), EAbort);
    EXPECT_EQ(c.range.Segments, before);
  }
  EXPECT_EQ(c.events.settings, 0);
}

// Values at the edges of what the program writes, with a point total of exactly 16001, must come
// back unchanged through the keys, and the sanitiser must accept them as they are.
TEST(Segment, EverythingTheProgramWritesLoadsUnchanged) {
  TSegments table = {Make(85, 85, 1, 100, 0.17500000000000002, -10), Make(85, 1000.000001, 16001 - 3, 30000, 320, 0),
                     Make(1000.000001, 1000.000001, 2, 1000, 0.005, -10)};
  TMemIniFile ini;
  WriteSegmentKeys(ini, "Channel1Range", table);
  TSegments back;
  ASSERT_TRUE(ReadSegmentKeys(ini, "Channel1Range", back, TSegment::Default(85)));
  EXPECT_EQ(back, table);
  EXPECT_TRUE(SanitizeSegmentTable(table, TSegment::Default(85)));
  EXPECT_EQ(back, table);
}

// A fixed seed makes all 400 rounds repeatable. Each section holds random keys for segments 0 to
// 5, with valid values, broken values or raw bytes, and is cut at a random length. A refused read
// must leave the table untouched; an accepted one must keep every table rule.
TEST(Segment, FuzzedSectionsNeverBreakTheTable) {
  std::mt19937 rng(20240607);
  const std::vector<std::string> keys = {"SegmentCount", "SegmentStart", "SegmentStop", "SegmentPoints",
                                         "SegmentIFBW", "SegmentDelay", "SegmentOutPower"};
  const std::vector<std::string> values = {"", "0", "1", "-1", "2", "16001", "16002", "1e9", "nan", "inf",
                                           "-inf", "1e400", "0x10", "3,5", "12abc", "\xff\xfe", "320.0001",
                                           "-0", "2147483647", "-2147483648", "99999999999999999999"};
  const TSegment def = TSegment::Default(85);
  for (int round = 0; round < 400; ++round) {
    TMemIniFile ini;
    std::string text = "[SegmentSweepData]\n";
    const int lines = static_cast<int>(rng() % 40);
    for (int l = 0; l < lines; ++l) {
      const std::string& key = keys[rng() % keys.size()];
      std::string line = key;
      if (key != "SegmentCount") line += IntToText(static_cast<long long>(rng() % 6));
      line += "=";
      if (rng() % 3 == 0) {
        for (int k = static_cast<int>(rng() % 12); k > 0; --k) line.push_back(static_cast<char>(rng() % 256));
      } else {
        line += values[rng() % values.size()];
      }
      text += line + "\n";
    }
    // Truncated at a random place.
    text.resize(rng() % (text.size() + 1));
    ini.LoadFromBytes(text);
    TSegments table{def};
    if (!ReadSegmentKeys(ini, kSection, table, def)) {
      EXPECT_EQ(table, TSegments{def});
      continue;
    }
    ASSERT_FALSE(table.empty());
    // An accepted table has at least one segment, at most 16001 points, at least one point per
    // segment, an IFBW from the list, a delay from 0 to 320, and finite start, stop and power.
    EXPECT_LE(TotalSegmentPoints(table), 16001);
    for (const TSegment& s : table) {
      EXPECT_GE(s.Points, 1);
      EXPECT_TRUE(s.IFBW == 100 || s.IFBW == 300 || s.IFBW == 1000 || s.IFBW == 3000 || s.IFBW == 10000 ||
                  s.IFBW == 30000);
      EXPECT_GE(s.Delay, 0);
      EXPECT_LE(s.Delay, 320);
      EXPECT_TRUE(std::isfinite(s.Start) && std::isfinite(s.Stop) && std::isfinite(s.Power));
    }
  }
}

// A segment file that breaks the rules of the table (a cut file, order, band, points, the
// one-point rule, a value that is no number) is refused naming the first bad segment, and the
// channel keeps its table. The fake K30 band is 85 ... 14000 MHz.
TEST(Segment, SegmentFileRules) {
  // One segment per key line: start, stop, points (the other keys as the program writes them).
  const auto file = [](const std::vector<std::vector<std::string>>& segments, int count = -1) {
    // Builds a file in the form the program writes, with CRLF line ends and the list flags off; a
    // count given explicitly overrides SegmentCount.
    std::string text = "[SegmentSweepData]\r\nSegmentListPower=0\r\nSegmentListIFBW=0\r\nSegmentListDelay=0\r\n"
                       "SegmentCenterPriority=0\r\nSegmentCount=" +
                       std::to_string(count < 0 ? static_cast<int>(segments.size()) : count) + "\r\n";
    for (size_t i = 0; i < segments.size(); ++i) {
      const std::string n = std::to_string(i);
      text += "SegmentStart" + n + "=" + segments[i][0] + "\r\nSegmentStop" + n + "=" + segments[i][1] +
              "\r\nSegmentPoints" + n + "=" + segments[i][2] + "\r\nSegmentIFBW" + n + "=10000\r\nSegmentDelay" + n +
              "=0\r\nSegmentOutPower" + n + "=-10\r\n";
    }
    return text;
  };
  const std::string good = file({{"100", "200", "3"}, {"200", "200", "1"}, {"300", "5000", "201"}});
  // The good file cut at the line end before its last key.
  const std::string cut = good.substr(0, good.rfind("SegmentOutPower2"));
  struct Case {
    const char* what;
    std::string text;
    const char* why;
  };
  // The reasons number segments from 1 while the keys count from 0, so "SegmentStart1" belongs to
  // segment 2.
  const Case cases[] = {
      {"cut at a line end", cut, "segment 3 is cut short"},
      {"cut before the count", good.substr(0, good.find("SegmentCount")), "cut short"},
      {"start above stop", file({{"100", "200", "3"}, {"5000", "85", "11"}}), "segment 2 starts above its stop"},
      {"overlapping", file({{"100", "300", "3"}, {"200", "400", "3"}}), "segment 2 starts below"},
      {"descending", file({{"1000", "2000", "3"}, {"300", "400", "3"}}), "segment 2 starts below"},
      {"below the band", file({{"10", "200", "3"}}), "segment 1 lies outside the band"},
      {"above the band", file({{"100", "200", "3"}, {"300", "20000", "3"}}), "segment 2 lies outside the band"},
      {"one point over 1e300", file({{"100", "200", "3"}, {"-1e300", "1e300", "1"}}), "segment 2 lies outside"},
      {"one point with a span", file({{"100", "200", "3"}, {"300", "400", "1"}}), "segment 2 holds one point"},
      {"one point alone", file({{"300", "300", "1"}}), "segment 1 is the only segment"},
      {"no point", file({{"100", "200", "3"}, {"300", "400", "0"}}), "segment 2 holds no point"},
      {"NaN", file({{"100", "200", "3"}, {"nan", "400", "3"}}), "segment 2 holds \"SegmentStart1\""},
      {"text", file({{"100", "2x00", "3"}}), "segment 1 holds \"SegmentStop0\""},
      {"count beyond the keys", file({{"100", "200", "3"}}, 2), "segment 2 is cut short"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = TempPath("rules.seg");
    testenv::WriteBytes(path, k.text);
    const TSegments before{Make(500, 600, 2), Make(700, 800, 2)};
    SegmentChannel c(before);
    // SegmentListPower is turned on so the test can check that a refused file, whose flags are 0,
    // does not reset it.
    c.range.SegmentListPower = true;
    try {
      c.range.LoadSegmentTable(path);
      ADD_FAILURE() << "accepted";
    } catch (const EAbort& e) {
      EXPECT_NE(std::string(e.what()).find(k.why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(c.range.Segments, before);
    EXPECT_TRUE(c.range.SegmentListPower);
    EXPECT_EQ(c.events.change, 0);
    EXPECT_EQ(c.events.settings, 0);
  }
  // The table the rules allow loads, touching segments and a one-point segment included.
  testenv::WriteBytes(TempPath("rules.seg"), good);
  // Touching segments, such as 100 to 200 followed by 200 to 200, and a one-point segment between
  // others are both allowed.
  SegmentChannel c({Make(500, 600, 2)});
  c.range.LoadSegmentTable(TempPath("rules.seg"));
  EXPECT_EQ(c.range.Segments, (TSegments{Make(100, 200, 3), Make(200, 200, 1), Make(300, 5000, 201)}));
}

// Saving to a folder path or into a missing folder throws EAbort and leaves the folder in place;
// saving over an existing file replaces its content with the table.
TEST(Segment, SaveReplacesTheFileOnlyOnSuccess) {
  SegmentChannel c({Make(100, 200, 3)});
  const std::string folder = TempPath("a-folder.seg");
  std::filesystem::create_directories(folder);
  EXPECT_THROW(c.range.SaveSegmentTable(folder), EAbort);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_THROW(c.range.SaveSegmentTable(TempPath("missing/folder/x.seg")), EAbort);

  const std::string path = TempPath("old.seg");
  ASSERT_TRUE(platform::AtomicFile::write(path, "old"));
  c.range.SaveSegmentTable(path);
  TMemIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger(kSection, "SegmentCount", 0), 1);
  // Numbers are written in short form, so a stop of 200 reads back as the text 200.
  EXPECT_EQ(ini.ReadString(kSection, "SegmentStop0", ""), "200");
}

}  // namespace
