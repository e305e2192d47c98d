// Whether a channel's points hold a measurement: every setting the point path applies when it
// stores a point makes the data stored before its change stale (the points go back to new ones
// and a sweep is asked for), other changes leave them; and a pass stopped short travels through
// the state's point stream as the same points never measured.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "PointPathFakes.h"
#include "base/LittleEndian.h"
#include "common/TestEnv.h"
#include "model/CalRange.h"
#include "model/Range.h"

namespace {

using pathfakes::PathChannel;

class BothSwitchesCalibrator : public pathfakes::SwitchableCalibrator {
 public:
  bool factoryOff = false;
  bool IsSystemCorrectionDisabled() const override { return factoryOff; }
};

// A table of constant reflection terms over the channel's band (interpolated at its points).
void AttachTerms(TRange& range, const TComplex& er, const TComplex& ed) {
  TCalRange table(1, 1, range);
  for (int i = 0; i < table.GetCount(); ++i) {
    table.SetErrorTermA(0, i, er);
    table.SetErrorTermB(0, i, ed);
    table.SetErrorTermC(0, i, TComplex{0.05, 0.01});
    table.SetErrorTermD(1, i, TComplex{0.9, 0.0});
  }
  range.NoteCorrections(range.AttachCalibration(&table));
}

// A two-port fixture file against 50 ohm over the channel's band; its full path.
std::string StaleFixtureFile() {
  const std::filesystem::path dir = testenv::Root() / "stale-data";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "fixture.s2p";
  std::ofstream out(path, std::ios::trunc);
  out << "# MHz S RI R 50\n1 0.1 0.05 0.8 -0.2 0.8 -0.2 0.12 -0.03\n20000 0.1 0.05 0.8 -0.2 0.8 -0.2 0.12 -0.03\n";
  return path.string();
}

struct StaleChannel {
  BothSwitchesCalibrator cal;
  PathChannel c{21};
  StaleChannel() { c.scope->CalibratorModule = &cal; }
  TRange& range() { return *c.range; }
  // A whole pass through the engine's calls.
  void Measure() {
    for (int i = 0; i < range().GetCount(); ++i) c.Feed(i, TComplex{0.3 + 0.01 * i, -0.2});
  }
  int MeasuredCount() {
    int n = 0;
    for (int i = 0; i < range().GetCount(); ++i) n += range().GetPoint(i)->Measured ? 1 : 0;
    return n;
  }
};

TEST(StaleData, StoreTimeChangesClearTheMeasuredPoints) {
  struct Case {
    const char* what;
    std::function<void(StaleChannel&)> before;  // the settings the pass is measured under
    std::function<void(StaleChannel&)> change;
    bool stale;
  };
  auto calibrated = [](StaleChannel& s) { AttachTerms(s.range(), {0.9, 0.1}, {0.02, -0.01}); };
  auto extended = [](StaleChannel& s) { s.range().SetPortExtensionsEnabled(true); };
  auto nothing = [](StaleChannel&) {};
  auto converting = [](StaleChannel& s) {
    s.range().SetZConversionValue(0, 75);
    s.range().SetZConversionEnabled(true);
  };
  const Case cases[] = {
      {"user correction switched off", calibrated,
       [](StaleChannel& s) {
         s.cal.disabled = true;
         s.range().NoteCorrections(false);
       },
       true},
      {"user correction switched on",
       [&](StaleChannel& s) {
         calibrated(s);
         s.cal.disabled = true;
         s.range().NoteCorrections(false);
       },
       [](StaleChannel& s) {
         s.cal.disabled = false;
         s.range().NoteCorrections(false);
       },
       true},
      {"user correction switched without a calibration", nothing,
       [](StaleChannel& s) {
         s.cal.disabled = true;
         s.range().NoteCorrections(false);
       },
       false},
      {"a calibration applied", nothing, [](StaleChannel& s) { AttachTerms(s.range(), {0.9, 0.1}, {0.02, -0.01}); },
       true},
      {"another calibration applied", calibrated,
       [](StaleChannel& s) { AttachTerms(s.range(), {0.8, 0.1}, {0.02, -0.01}); }, true},
      {"the same calibration attached again", calibrated, calibrated, false},
      {"the calibration cleared", calibrated,
       [](StaleChannel& s) { s.range().NoteCorrections(s.range().AttachCalibration(nullptr)); }, true},
      {"the point path's correction switched off", calibrated,
       [](StaleChannel& s) { s.range().SetPointCorrection(false); }, true},
      {"the factory correction switched off", nothing,
       [](StaleChannel& s) {
         s.cal.factoryOff = true;
         s.range().NoteCorrections(false);
       },
       true},
      {"port extension switched on", nothing, extended, true},
      {"port 1 delay while extended", extended, [](StaleChannel& s) { s.range().SetPortExtension(0, 1e-9); }, true},
      {"loss at DC while extended", extended, [](StaleChannel& s) { s.range().SetExtLossAtDC(0.5); }, true},
      {"loss point 1 while extended", extended,
       [](StaleChannel& s) {
         s.range().SetExtFreq1(2000);
         s.range().SetExtLoss1(0.5);
         s.range().SetExtLoss1Enabled(true);
       },
       true},
      {"port 1 delay while not extended", nothing, [](StaleChannel& s) { s.range().SetPortExtension(0, 1e-9); },
       false},
      {"port 2 delay while extended", extended, [](StaleChannel& s) { s.range().SetPortExtension(1, 1e-9); }, false},
      {"averaging switched on", nothing, [](StaleChannel& s) { s.range().SetAverageEnabled(true); }, false},
      {"the reference impedance with a fixture network removed",
       [](StaleChannel& s) {
         s.range().LoadDeembeddingFile(0, StaleFixtureFile());
         s.range().SetDeembeddingEnabled(0, true);
       },
       [](StaleChannel& s) {
         s.c.kits.z0 = 75;
         s.range().NoteCorrections(false);
       },
       true},
      {"the reference impedance with a fixture network loaded but off",
       [](StaleChannel& s) { s.range().LoadEmbeddingFile(1, StaleFixtureFile()); },
       [](StaleChannel& s) {
         s.c.kits.z0 = 75;
         s.range().NoteCorrections(false);
       },
       false},
      {"points a state loads, stored under another reference than the conversion's", converting,
       [](StaleChannel& s) {
         s.range().NoteLoadedReference(60);
         s.range().NoteCorrections(false, true);
       },
       true},
      {"points a state loads, stored under the reference in force", converting,
       [](StaleChannel& s) {
         s.range().NoteLoadedReference(50);
         s.range().NoteCorrections(false, true);
       },
       false},
      {"points a state loads, stored under another reference while none applies", nothing,
       [](StaleChannel& s) {
         s.range().NoteLoadedReference(60);
         s.range().NoteCorrections(false, true);
       },
       false},
      {"a correction switched by a state being loaded", calibrated,
       [](StaleChannel& s) {
         s.cal.disabled = true;
         s.range().NoteCorrections(false, true);
         s.range().NoteCorrections(false);
       },
       false},
  };
  for (const Case& t : cases) {
    for (bool notifying : {true, false}) {
      SCOPED_TRACE(std::string(t.what) + (notifying ? "" : ", channel not notifying"));
      StaleChannel s;
      t.before(s);
      s.Measure();
      ASSERT_EQ(s.MeasuredCount(), 21);
      s.range().AverageCount = 3;
      s.range().ChangeNotify = notifying;
      s.c.resweeps = 0;
      t.change(s);
      if (!t.stale) {
        EXPECT_EQ(s.MeasuredCount(), 21);
        EXPECT_EQ(s.c.resweeps, 0);
        continue;
      }
      EXPECT_EQ(s.MeasuredCount(), 0);
      EXPECT_TRUE(s.range().HoldsUnmeasuredPoints());
      // Asked for either way; the window sweeps only a channel that notifies.
      EXPECT_EQ(s.c.resweeps, 1);
      EXPECT_EQ(s.range().AverageCount, 0);
      for (int i = 0; i < 21; ++i) {
        const TFPoint& p = *s.range().GetPoint(i);
        EXPECT_EQ(p.Data[0], TFPoint::Floor);
        EXPECT_EQ(p.Data[1], TFPoint::Floor);
        EXPECT_EQ(p.DataAverage[0], TFPoint::Floor);
      }
      // Cleared once: a second look finds nothing to clear and asks for no second sweep.
      s.range().NoteCorrections(false);
      s.range().DiscardMeasurements();
      EXPECT_EQ(s.c.resweeps, 1);
      // The next pass measures under the present settings, and that is data again.
      s.Measure();
      EXPECT_EQ(s.MeasuredCount(), 21);
    }
  }
}

// A pass that stopped after 8 of 21 points, saved as the state's point stream and loaded into a
// channel that had measured everything: the 13 points it never reached are new points again,
// and the stream written from the loaded channel is the one read.
TEST(StaleData, AStoppedPassTravelsThroughThePointStream) {
  StaleChannel saved;
  for (int i = 0; i < 8; ++i) saved.c.Feed(i, TComplex{0.3 + 0.01 * i, -0.2});
  std::vector<uint8_t> stream;
  saved.range().SavePointData(stream);

  StaleChannel loaded;
  loaded.Measure();
  ASSERT_TRUE(loaded.range().LoadPointData(stream));
  for (int i = 0; i < 21; ++i) {
    SCOPED_TRACE(i);
    const TFPoint& p = *loaded.range().GetPoint(i);
    EXPECT_EQ(p.Measured, i < 8);
    if (i < 8) {
      EXPECT_EQ(p.Data[0].Re, static_cast<double>(static_cast<float>(0.3 + 0.01 * i)));
    } else {
      EXPECT_EQ(p.Data[0], TFPoint::Floor);
      EXPECT_EQ(p.Data[1], TFPoint::Floor);
      EXPECT_EQ(p.RawLevel[0], TFPoint::Floor);
      EXPECT_EQ(p.PowerReading, TFPoint::NoPowerReading);
    }
  }
  EXPECT_TRUE(loaded.range().HoldsUnmeasuredPoints());
  std::vector<uint8_t> again;
  loaded.range().SavePointData(again);
  EXPECT_EQ(again, stream);

  // Only both ports at the placeholder make a point never measured: a record with one of them
  // measured is data.
  for (size_t offset : {0u, 8u}) {
    std::vector<uint8_t> one = stream;
    le::PutF32(one.data() + 32 * 15 + offset, 0.25f);
    StaleChannel other;
    ASSERT_TRUE(other.range().LoadPointData(one));
    EXPECT_TRUE(other.range().GetPoint(15)->Measured) << offset;
    EXPECT_FALSE(other.range().GetPoint(16)->Measured) << offset;
  }
}

}  // namespace
