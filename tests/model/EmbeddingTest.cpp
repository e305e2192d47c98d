// Fixture de-embedding and embedding of a channel's points, the fixture tables at the channel's
// points and the fixture network files.
#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PointPathFakes.h"
#include "base/EAbort.h"
#include "common/TestEnv.h"
#include "model/FixtRange.h"
#include "model/Range.h"

namespace {

using pathfakes::PathChannel;
using pathfakes::RelativeError;

// The same two-port at every frequency of first ... last (MHz). SetTwoPortData takes S22
// before S12.
void SetNetwork(TFixtParam& n, const TSParams& s, double first = 50, double last = 15000) {
  // Each parameter gets two equal points, so interpolation returns s everywhere; the grid
  // arguments run last before first, so (last, first) puts the first point at `first`, as the
  // table test below confirms with 100 at point 0.
  n.SetTwoPortData({s.S11, s.S11}, {s.S21, s.S21}, {s.S22, s.S22}, {s.S12, s.S12}, last, first);
}

// A matched through with unit transmission both ways: embedding or de-embedding it must leave
// reflection and transmission unchanged.
const TSParams kThrough{TComplex{0, 0}, TComplex{1, 0}, TComplex{1, 0}, TComplex{0, 0}};
// An asymmetric network with four different parameters: any swap of two shows.
const TSParams kOdd{TComplex{0.1, 0.05}, TComplex{0.8, -0.3}, TComplex{0.6, 0.2}, TComplex{-0.25, 0.15}};

// Converts to std::complex so the reference formulas below can use its operators.
std::complex<double> Std(const TComplex& z) { return {z.Re, z.Im}; }

// Reflection seen through a two-port whose port 2 is terminated by g.
std::complex<double> Through(const TSParams& n, std::complex<double> g) {
  // Input reflection of a two-port loaded by g: S11 + S12·S21·g / (1 − S22·g). For the 0.7079 pad
  // with S11 = S22 = 0 and a short (g = −1), this gives 0.7079² · (−1) ≈ −0.5012.
  return Std(n.S11) + Std(n.S12) * Std(n.S21) * g / (1.0 - Std(n.S22) * g);
}

// Setting the network alone is not enough: the switch is set and RebuildPoints is called so that
// EmbActive and the per-point state reflect the new network before any point is processed.
void EnableEmbedding(TRange& r, int port, const TSParams& s) {
  SetNetwork(r.EmbNetwork[port], s);
  r.EmbEnabled[port] = true;
  r.RebuildPoints();
}

// Counterpart of EnableEmbedding for the de-embedding network, with the same rebuild afterwards.
void EnableDeembedding(TRange& r, int port, const TSParams& s) {
  SetNetwork(r.DeembNetwork[port], s);
  r.DeembEnabled[port] = true;
  r.RebuildPoints();
}

// Switches on both stages at both ports with the ideal through, so any stray term in the point
// path would show beyond the 1e-12 tolerance.
TEST(Embedding, PerfectThroughChangesNothing) {
  PathChannel c;
  EnableEmbedding(*c.range, 0, kThrough);
  EnableEmbedding(*c.range, 1, kThrough);
  EnableDeembedding(*c.range, 0, kThrough);
  EnableDeembedding(*c.range, 1, kThrough);
  // With both ports switched on, the flag still reads 1, so it is checked as a switch and not as a
  // count of ports.
  ASSERT_EQ(c.range->EmbActive, 1);
  ASSERT_EQ(c.range->DeembActive, 1);
  const TComplex g{0.3, -0.45};
  const TComplex s21{0.55, 0.2};
  // Put stores the reflection and the transmission at point 2; Data(0, i) reads the reflection and
  // Data(1, i) the transmission.
  c.Put(2, g, s21);
  c.range->ProcessPoint(2);
  EXPECT_LT(RelativeError(c.Data(0, 2), g), 1e-12);
  EXPECT_LT(RelativeError(c.Data(1, 2), s21), 1e-12);
}

TEST(Embedding, ThreeDbPadBeforeAShortHalvesTheReflection) {
  PathChannel c;
  // 0.7079 is the amplitude of −3 dB; the short sees the pad twice, so the reflection drops to
  // 0.7079² ≈ 0.5012 with its sign kept.
  EnableEmbedding(*c.range, 0, {TComplex{0, 0}, TComplex{0.7079, 0}, TComplex{0.7079, 0}, TComplex{0, 0}});
  c.Put(0, TComplex{-1, 0}, TComplex{0, 0});
  c.range->ProcessPoint(0);
  EXPECT_NEAR(c.Data(0, 0).Re, -0.5012, 1e-4);
  EXPECT_NEAR(c.Data(0, 0).Im, 0, 1e-12);
}

TEST(Embedding, PortZeroNetworkFacesTheDeviceWithItsPortTwo) {
  PathChannel c;
  EnableEmbedding(*c.range, 0, kOdd);
  for (const TComplex g : {TComplex{0, 0}, TComplex{-1, 0}, TComplex{0.4, 0.7}}) {
    c.Put(1, g, TComplex{0.5, 0.1});
    c.range->ProcessPoint(1);
    // The measured reflection is the device reflection g seen through kOdd's port 1, so the device
    // sits at kOdd's port 2. A swapped S22 and S11 would break this for g ≠ 0.
    const std::complex<double> want = Through(kOdd, Std(g));
    EXPECT_NEAR(c.Data(0, 1).Re, want.real(), 1e-8);
    EXPECT_NEAR(c.Data(0, 1).Im, want.imag(), 1e-8);
    // The transmission passes the network's S21 once.
    const std::complex<double> t = Std(kOdd.S21) * std::complex<double>(0.5, 0.1) / (1.0 - Std(kOdd.S22) * Std(g));
    // The transmission is scaled by S21 and by the same mismatch denominator 1 − S22·g as the
    // reflection.
    EXPECT_NEAR(c.Data(1, 1).Re, t.real(), 1e-8);
    EXPECT_NEAR(c.Data(1, 1).Im, t.imag(), 1e-8);
  }
}

// With the network on port 1, its port 1 faces the device, so the transmission is multiplied by
// kOdd.S21 with no mismatch term.
TEST(Embedding, PortOneNetworkFacesTheDeviceWithItsPortOne) {
  PathChannel c;
  EnableEmbedding(*c.range, 1, kOdd);
  c.Put(1, TComplex{0.3, 0.2}, TComplex{0.5, 0.1});
  c.range->ProcessPoint(1);
  // The reflection hardly changes (only through the 1e-9 placeholders); S21 gains b21.
  EXPECT_NEAR(c.Data(0, 1).Re, 0.3, 1e-8);
  EXPECT_NEAR(c.Data(0, 1).Im, 0.2, 1e-8);
  const std::complex<double> t = Std(kOdd.S21) * std::complex<double>(0.5, 0.1);
  EXPECT_NEAR(c.Data(1, 1).Re, t.real(), 1e-8);
  EXPECT_NEAR(c.Data(1, 1).Im, t.imag(), 1e-8);
}

// A fixed seed keeps the 200 random fixtures repeatable; the trial number is streamed into each
// failure message.
TEST(Embedding, DeembeddingUndoesEmbeddingOfARandomFixture) {
  std::mt19937 random(4242);
  std::uniform_real_distribution<double> part(-0.5, 0.5);
  std::uniform_real_distribution<double> magnitude(0.3, 0.95);
  std::uniform_real_distribution<double> phase(-3.1, 3.1);
  for (int trial = 0; trial < 200; ++trial) {
    PathChannel c;
    // Transmission magnitudes stay within 0.3 to 0.95, away from zero, so undoing the fixture
    // stays well conditioned for the 1e-9 tolerance.
    const TSParams f{TComplex{part(random), part(random)}, Polar(magnitude(random), phase(random)),
                     Polar(magnitude(random), phase(random)), TComplex{part(random), part(random)}};
    EnableEmbedding(*c.range, 0, f);
    EnableDeembedding(*c.range, 0, f);
    const TComplex g{part(random) * 1.5, part(random) * 1.5};
    const TComplex s21 = Polar(magnitude(random), phase(random));
    // Embedding, then de-embedding.
    c.Put(4, g, s21);
    // Calling the two stages directly in this order checks that de-embedding is the exact inverse
    // of embedding.
    c.range->ApplyEmbedding(4);
    c.range->ApplyDeembedding(4);
    ASSERT_LT(RelativeError(c.Data(0, 4), g), 1e-9) << trial;
    ASSERT_LT(RelativeError(c.Data(1, 4), s21), 1e-9) << trial;
    // The point path de-embeds first and embeds after.
    c.Put(4, g, s21);
    // ProcessPoint runs the stages in the reverse order, and that order must also return the
    // original values.
    c.range->ProcessPoint(4);
    ASSERT_LT(RelativeError(c.Data(0, 4), g), 1e-9) << trial;
    ASSERT_LT(RelativeError(c.Data(1, 4), s21), 1e-9) << trial;
  }
}

// PathChannel(5, 100, 500) lays 5 points at 100, 200, …, 500 MHz. The network rises linearly, so
// at point i S11 = 0.1 + 0.1·i; for example, 300 MHz gives 0.3.
TEST(Embedding, TablesAreBuiltOnDemandInFileOrderAndDeletedByTheRebuild) {
  PathChannel c(5, 100, 500);
  // S11 and S21 rise with frequency from 100 to 500 MHz, S12 and S22 are constant.
  c.range->DeembNetwork[0].SetTwoPortData({TComplex{0.1, 0}, TComplex{0.5, 0}}, {TComplex{0.2, 0}, TComplex{0.6, 0}},
                                          {TComplex{0.4, 0}, TComplex{0.4, 0}}, {TComplex{0.3, 0}, TComplex{0.3, 0}},
                                          500, 100);
  // Tables are built lazily: none exists until the first Get call.
  EXPECT_EQ(c.range->DeembTable[0], nullptr);
  TFixtRange* table = c.range->GetDeembeddingTable(0);
  ASSERT_NE(table, nullptr);
  // A second Get returns the cached table instead of building a new one.
  EXPECT_EQ(c.range->GetDeembeddingTable(0), table);
  EXPECT_EQ(table->GetOwner(), nullptr);
  ASSERT_EQ(table->GetCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const TFixtPoint* p = table->GetPoint(i);
    EXPECT_EQ(p->Frequency, 100 + 100 * i);
    EXPECT_NEAR(p->S11.Re, 0.1 + 0.1 * i, 1e-12) << i;
    EXPECT_NEAR(p->S21.Re, 0.2 + 0.1 * i, 1e-12) << i;
    EXPECT_NEAR(p->S12.Re, 0.3, 1e-12) << i;
    EXPECT_NEAR(p->S22.Re, 0.4, 1e-12) << i;
  }
  // Port 1 has no network: no table.
  EXPECT_EQ(c.range->GetDeembeddingTable(1), nullptr);
  EXPECT_EQ(c.range->GetEmbeddingTable(0), nullptr);
  // Changing the point count drops the cached table; the next Get rebuilds it at 7 points.
  c.range->SetPointCount(7);
  EXPECT_EQ(c.range->DeembTable[0], nullptr);
  ASSERT_EQ(c.range->GetDeembeddingTable(0)->GetCount(), 7);
  c.range->DeleteDeembeddingTable(0);
  EXPECT_EQ(c.range->DeembTable[0], nullptr);
}

// A single frequency leaves interpolation nothing to work with, so every path below must treat the
// network as empty.
TEST(Embedding, NetworkOfOnePointHoldsNoData) {
  // A zero-span export read back gives one frequency: interpolation has nothing to work with,
  // so the network counts as empty for the switches, the rebuild and the tables.
  PathChannel c;
  TFixtParam& n = c.range->DeembNetwork[0];
  n.Frequencies = {1000};
  n.S11 = {TComplex{0.1, 0}};
  n.S21 = {TComplex{0.9, 0}};
  n.S12 = {TComplex{0.9, 0}};
  n.S22 = {TComplex{0.1, 0}};
  c.events.Reset();
  // The switch refuses to turn on and fires neither a settings nor a change event.
  c.range->SetDeembeddingEnabled(0, true);
  EXPECT_FALSE(c.range->DeembEnabled[0]);
  EXPECT_EQ(c.events.settings + c.events.change, 0);
  // Forcing the flag past the setter shows the rebuild itself also ignores the one-point network:
  // no active flag, no table, and the point left untouched.
  c.range->DeembEnabled[0] = true;
  c.range->RebuildPoints();
  EXPECT_EQ(c.range->DeembActive, 0);
  EXPECT_EQ(c.range->GetDeembeddingTable(0), nullptr);
  c.Put(0, TComplex{0.3, 0.2}, TComplex{0.5, 0});
  c.range->ApplyDeembedding(0);
  EXPECT_LT(RelativeError(c.Data(0, 0), TComplex{0.3, 0.2}), 1e-12);
}

TEST(Embedding, EmptyNetworkCannotBeSwitchedOn) {
  PathChannel c;
  c.events.Reset();
  c.range->SetDeembeddingEnabled(0, true);
  c.range->SetEmbeddingEnabled(1, true);
  EXPECT_FALSE(c.range->DeembEnabled[0]);
  EXPECT_FALSE(c.range->EmbEnabled[1]);
  EXPECT_EQ(c.events.settings + c.events.change, 0);
}

// ---- Network files ------------------------------------------------------------------------------

class EmbeddingFiles : public ::testing::Test {
 protected:
  // All file tests write under the test run's root, so nothing outside it is touched.
  std::filesystem::path dir = testenv::Root() / "fixture-files";
  void SetUp() override { std::filesystem::create_directories(dir); }

  // A two-port file with the given points (MHz), one value set per point.
  std::string Write(const std::string& name, const std::vector<double>& mhz, double s11 = 0.1) {
    const std::filesystem::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out << "! test fixture\n# MHz S RI R 50\n";
    // One MHz/RI line per point: S11 = s11, S21 = S12 = 0.9, S22 = s11, with all imaginary parts
    // zero.
    for (double f : mhz) out << f << ' ' << s11 << " 0 0.9 0 0.9 0 " << s11 << " 0\n";
    return path.string();
  }
};

TEST_F(EmbeddingFiles, MissingFileIntoAnEmptyPortFiresNothing) {
  PathChannel c;
  c.events.Reset();
  // cursor.shown is read as a count of rebuilds; it must not move when loading fails.
  const int rebuilds = c.cursor.shown;
  // A missing file throws EAbort before any state changes, so the stored name stays empty.
  EXPECT_THROW(c.range->LoadDeembeddingFile(0, (dir / "none.s2p").string()), EAbort);
  EXPECT_EQ(c.events.settings + c.events.change, 0);
  EXPECT_EQ(c.cursor.shown, rebuilds);
  EXPECT_EQ(c.range->DeembFile[0], "");
}

TEST_F(EmbeddingFiles, LoadWithTheSwitchOffReportsOnlyTheSetting) {
  PathChannel c;
  const std::string file = Write("a.s2p", {100, 1000, 10000});
  c.events.Reset();
  const int rebuilds = c.cursor.shown;
  // With the switch off, the name and network are stored and a settings event fires, but no change
  // event or rebuild happens because no correction is active.
  c.range->LoadDeembeddingFile(0, file);
  EXPECT_EQ(c.range->DeembFile[0], file);
  EXPECT_EQ(c.range->DeembNetwork[0].GetCount(), 3);
  EXPECT_EQ(c.events.settings, 1);
  EXPECT_EQ(c.events.change, 0);
  EXPECT_EQ(c.cursor.shown, rebuilds);
}

TEST_F(EmbeddingFiles, LoadWithTheSwitchOnRebuildsAndTheNewNetworkApplies) {
  PathChannel c;
  c.range->LoadEmbeddingFile(0, Write("a.s2p", {100, 1000, 10000}, 0.1));
  c.range->SetEmbeddingEnabled(0, true);
  ASSERT_EQ(c.range->EmbActive, 1);
  ASSERT_EQ(c.range->GetEmbeddingTable(0)->GetPoint(0)->S11, (TComplex{0.1, 0}));
  c.events.Reset();
  const int rebuilds = c.cursor.shown;
  const std::string second = Write("b.s2p", {100, 1000, 10000}, 0.3);
  // With the switch on, loading triggers one change event (with the changing flag true while it
  // fires), one settings event and one rebuild. The table value 0.3 shows the table was rebuilt
  // from the new file.
  c.range->LoadEmbeddingFile(0, second);
  EXPECT_EQ(c.range->EmbFile[0], second);
  EXPECT_EQ(c.events.change, 1);
  EXPECT_EQ(c.events.changingDuringChange, std::vector<bool>{true});
  EXPECT_EQ(c.events.settings, 1);
  EXPECT_EQ(c.cursor.shown, rebuilds + 1);
  EXPECT_EQ(c.range->GetEmbeddingTable(0)->GetPoint(0)->S11, (TComplex{0.3, 0}));
  // The de-embedding members stay as they were.
  EXPECT_EQ(c.range->DeembFile[0], "");
  EXPECT_EQ(c.range->DeembNetwork[0].GetCount(), 0);
}

TEST_F(EmbeddingFiles, CopiedSettingsApplyTheSourcesNetworkWithoutARebuild) {
  PathChannel target;
  target.range->LoadEmbeddingFile(0, Write("old.s2p", {100, 1000, 10000}, 0.1));
  target.range->SetEmbeddingEnabled(0, true);
  ASSERT_EQ(target.range->GetEmbeddingTable(0)->GetPoint(0)->S11, (TComplex{0.1, 0}));

  PathChannel source;
  source.range->LoadEmbeddingFile(0, Write("new.s2p", {100, 1000, 10000}, 0.3));
  source.range->SetEmbeddingEnabled(0, true);

  // The target's table must now show the source's 0.3 rather than its own 0.1.
  target.range->CopySettingsFrom(*source.range, false);
  EXPECT_EQ(target.range->EmbFile[0], source.range->EmbFile[0]);
  EXPECT_EQ(target.range->GetEmbeddingTable(0)->GetPoint(0)->S11, (TComplex{0.3, 0}));
}

TEST_F(EmbeddingFiles, EmptyNameClearsTheSwitchAndTheName) {
  for (bool switchedOn : {false, true}) {
    PathChannel c;
    c.range->LoadDeembeddingFile(1, Write("a.s2p", {100, 1000, 10000}));
    c.range->SetDeembeddingEnabled(1, switchedOn);
    ASSERT_EQ(c.range->DeembActive, switchedOn ? 1 : 0);
    c.events.Reset();
    const int rebuilds = c.cursor.shown;
    // An empty name clears both the switch and the name; only when a correction was on does this
    // also rebuild and fire a change event.
    c.range->LoadDeembeddingFile(1, "");
    EXPECT_FALSE(c.range->DeembEnabled[1]) << switchedOn;
    EXPECT_EQ(c.range->DeembFile[1], "") << switchedOn;
    EXPECT_EQ(c.range->DeembActive, 0) << switchedOn;
    EXPECT_EQ(c.events.settings, 1) << switchedOn;
    // A correction that was on stops: the list is rebuilt and the sweep restarted.
    EXPECT_EQ(c.events.change, switchedOn ? 1 : 0) << switchedOn;
    EXPECT_EQ(c.cursor.shown, rebuilds + (switchedOn ? 1 : 0)) << switchedOn;
  }
}

TEST_F(EmbeddingFiles, BareNameIsLookedUpInTheFixtureFolder) {
  PathChannel c;
  const std::filesystem::path folder = testenv::Root() / "home" / "FixtureSim";
  std::filesystem::create_directories(folder);
  // The file is copied under home/FixtureSim below the test root as "bare.s2p". Loading "bare"
  // finds it through the folder and the .s2p extension, while the stored name stays as given.
  std::filesystem::copy_file(Write("c.s2p", {100, 200}), folder / "bare.s2p",
                             std::filesystem::copy_options::overwrite_existing);
  c.range->LoadDeembeddingFile(0, "bare");
  EXPECT_EQ(c.range->DeembNetwork[0].GetCount(), 2);
  EXPECT_EQ(c.range->DeembFile[0], "bare");
}

}  // namespace

// A file with the same point count and end frequencies as the network but a middle out of
// order is refused, and the network it would have replaced is still searched as the rising list
// it is.
TEST_F(EmbeddingFiles, FixtParamReloadWithTheSameEndsAndAnUnsortedMiddle) {
  // Local writer with S22 = 0 and one chosen S11 per point, so interpolated values are easy to
  // predict.
  auto write = [&](const std::string& name, const std::vector<std::pair<double, double>>& points) {
    const std::filesystem::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out << "# MHz S RI R 50\n";
    for (const auto& [f, s11] : points) out << f << ' ' << s11 << " 0 0.9 0 0.9 0 0 0\n";
    return path.string();
  };
  PathChannel c;
  c.range->LoadEmbeddingFile(0, write("rising.s2p", {{100, 1}, {200, 2}, {300, 3}, {400, 4}}));
  ASSERT_EQ(c.range->EmbNetwork[0].GetCount(), 4);
  // 250 MHz lies halfway between 200 → 2 and 300 → 3, giving 2.5.
  EXPECT_NEAR(c.range->EmbNetwork[0].InterpolateAt(250).S11.Re, 2.5, 1e-12);

  // Same point count and the same ends, 100 and 400, as the network already loaded; only the
  // middle is out of order.
  const std::string unsorted = write("unsorted.s2p", {{100, 1}, {300, 2}, {200, 4}, {400, 5}});
  EXPECT_THROW(c.range->LoadEmbeddingFile(0, unsorted), EAbort);
  ASSERT_EQ(c.range->EmbNetwork[0].GetCount(), 4);
  // After the refused load, the kept network must still be searched as the rising list it is,
  // giving 2.5 again.
  EXPECT_NEAR(c.range->EmbNetwork[0].InterpolateAt(250).S11.Re, 2.5, 1e-12);
  TFixtParam fresh;
  fresh.LoadTwoPort(unsorted);
  EXPECT_EQ(fresh.GetCount(), 0);
  EXPECT_NE(fresh.LoadError.English.find("line 4"), std::string::npos) << fresh.LoadError.English;

  // Clearing and refilling the same storage through the grid setter works the flag out again.
  TFixtParam grid;
  grid.SetOnePortData({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 400, 100);
  // On the grid 100, 200, 300, 400, 250 MHz lies in segment 1 (200–300).
  EXPECT_EQ(grid.FindSegment(250), 1);
  grid.LoadTwoPort(write("early.s2p", {{100, 1}, {110, 2}, {120, 4}, {400, 5}}));
  // Same ends and count as the grid, but 250 now lies in segment 2 (120–400), so the search must
  // follow the new inner frequencies.
  EXPECT_EQ(grid.FindSegment(250), 2);
  grid.SetOnePortData({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 400, 100);
  EXPECT_EQ(grid.FindSegment(250), 1);
}
