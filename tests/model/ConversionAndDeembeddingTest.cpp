// The impedance conversion and the fixture networks on one point path: whatever the order the
// path runs them in, a point equals the raw data with the fixtures removed and added at the
// reference impedance, then seen from the port's conversion impedance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PointPathFakes.h"
#include "common/PeerScript.h"
#include "common/TestEnv.h"
#include "model/Range.h"

namespace {

using pathfakes::PathChannel;

// Two fixture two-ports of constant S-parameters (re, im of S11, S21, S12, S22) against 50 ohm:
// one removed, one added.
constexpr double kConvFixRemoved[8] = {0.1, 0.05, 0.8, -0.2, 0.75, -0.25, 0.12, -0.03};
constexpr double kConvFixAdded[8] = {-0.08, 0.11, 0.7, 0.3, 0.7, 0.3, 0.2, 0.06};

const std::vector<TComplex> kConvFixRaw = {{0.3, 0.1}, {-0.2, 0.4}, {0.55, -0.35}, {-0.6, -0.1}, {0.05, 0.7}};

std::string ConvFixFile(const std::string& name, const double (&s)[8]) {
  const std::filesystem::path dir = testenv::Root() / "conversion-fixtures";
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.precision(17);
  out << "# MHz S RI R 50\n";
  for (double f : {1.0, 1000.0, 10000.0}) {
    out << f;
    for (double v : s) out << ' ' << v;
    out << '\n';
  }
  return (dir / name).string();
}

// scikit-rf's answer (tests/peer/zconversion.py, "chain"); empty when it cannot run.
std::vector<TComplex> ConvFixPeer(double reference, double conversion, bool removed, bool added) {
  std::ostringstream in;
  in.precision(17);
  in << "chain 50 " << reference << ' ' << conversion << "\ndeembed";
  if (removed) {
    for (double v : kConvFixRemoved) in << ' ' << v;
  } else {
    in << " none";
  }
  in << "\nembed";
  if (added) {
    for (double v : kConvFixAdded) in << ' ' << v;
  } else {
    in << " none";
  }
  in << '\n';
  for (const TComplex& g : kConvFixRaw) in << g.Re << ' ' << g.Im << '\n';
  std::vector<TComplex> out;
  std::istringstream lines(AskPeerScript("zconversion.py", in.str()));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag;
    double re = 0, im = 0;
    if (words >> tag >> re >> im && tag == "point") out.push_back({re, im});
  }
  return out;
}

TEST(ConversionAndDeembeddingAgree, WithTheRawDataMovedAtTheReference) {
  struct Case {
    const char* name;
    double reference;   // the channel's reference impedance
    bool converting;    // the conversion switched on (port 1 at 60 ohm, port 2 at 40 ohm)
    bool removed, added;
  };
  const Case cases[] = {
      {"de-embedding, conversion from 50", 50, true, true, false},
      {"de-embedding, conversion from 75", 75, true, true, false},
      {"embedding, conversion from 75", 75, true, false, true},
      {"both, conversion from 50", 50, true, true, true},
      {"both, conversion from 75", 75, true, true, true},
      {"both, no conversion at 75", 75, false, true, true},
  };
  const std::string removedFile = ConvFixFile("removed.s2p", kConvFixRemoved);
  const std::string addedFile = ConvFixFile("added.s2p", kConvFixAdded);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const std::vector<TComplex> peer = ConvFixPeer(t.reference, t.converting ? 60 : t.reference, t.removed, t.added);
    if (peer.empty()) GTEST_SKIP() << "scikit-rf is missing";
    ASSERT_EQ(peer.size(), kConvFixRaw.size());
    PathChannel c(static_cast<int>(kConvFixRaw.size()), 100, 500);
    TRange& r = *c.range;
    c.kits.z0 = t.reference;
    r.SetZConversionValue(0, 60);
    r.SetZConversionValue(1, 40);
    r.SetZConversionEnabled(t.converting);
    if (t.removed) {
      r.LoadDeembeddingFile(0, removedFile);
      r.SetDeembeddingEnabled(0, true);
    }
    if (t.added) {
      r.LoadEmbeddingFile(0, addedFile);
      r.SetEmbeddingEnabled(0, true);
    }
    r.NoteCorrections(false);
    ASSERT_EQ(r.ZConvActive, t.converting ? 1 : 0);
    ASSERT_EQ(r.DeembActive, t.removed ? 1 : 0);
    ASSERT_EQ(r.EmbActive, t.added ? 1 : 0);
    for (size_t i = 0; i < kConvFixRaw.size(); ++i) {
      c.Put(static_cast<int>(i), kConvFixRaw[i], TComplex{0.5, 0.25});
      r.ProcessPoint(static_cast<int>(i));
      EXPECT_LE(Abs(c.Data(0, static_cast<int>(i)) - peer[i]), 1e-9) << i;
    }
  }
}

// A data point records the impedance its fixtures were moved to: with the conversion on, a
// change of a port's conversion impedance leaves no point counted as measured.
TEST(ConversionAndDeembeddingAgree, ConversionImpedanceChangeMakesFixtureDataStale) {
  PathChannel c(3, 100, 500);
  TRange& r = *c.range;
  r.SetZConversionValue(0, 60);
  r.SetZConversionEnabled(true);
  r.LoadDeembeddingFile(0, ConvFixFile("stale.s2p", kConvFixRemoved));
  r.SetDeembeddingEnabled(0, true);
  for (int i = 0; i < 3; ++i) c.Feed(i, TComplex{0.3, 0.1});
  ASSERT_TRUE(r.GetPoint(0)->Measured);
  EXPECT_EQ(r.DataConditions.FixtureReference, (std::array<double, 2>{60, 50}));
  r.SetZConversionValue(0, 70);
  EXPECT_FALSE(r.GetPoint(0)->Measured);
  EXPECT_EQ(r.DataConditions.FixtureReference, (std::array<double, 2>{70, 50}));
}

}  // namespace
