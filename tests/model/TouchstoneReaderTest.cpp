// The Touchstone reader with files as other tools and instruments write them: the option line
// as the format defines it, reference impedances other than the program's, version 2 files,
// and the refusal, with the file and the line named, of what cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "common/TestEnv.h"
#include "model/FixtParam.h"
#include "model/IReferenceImpedance.h"
#include "model/PointPathFakes.h"
#include "model/Range.h"
#include "model/Services.h"

namespace {

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::filesystem::path dir = testenv::Root() / "touchstone-reader";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return path;
}

void ExpectNear(const TComplex& a, const TComplex& b, double tol = 1e-12) {
  EXPECT_NEAR(a.Re, b.Re, tol);
  EXPECT_NEAR(a.Im, b.Im, tol);
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct TFixedReference : IReferenceImpedance {
  explicit TFixedReference(double z) : z(z) {}
  double GetReferenceImpedance() const override { return z; }
  double z;
};

// ---------------------------------------------------------------------------------------------
// The option line

TEST(TouchstoneOptionLine, AnyOrderAnyCaseEveryItemOptional) {
  struct Case {
    const char* option;
    const char* data;
    double frequency;  // MHz
    TComplex value;
  } cases[] = {
      {"# MHz S RI", "100 0.1 0.2", 100, {0.1, 0.2}},         // no reference: 50 ohm
      {"# MHz", "100 0.5 90", 100, {0, 0.5}},                 // MA by default
      {"#", "0.1 0.5 90", 100, {0, 0.5}},                     // GHz and MA by default
      {"#MHz S RI R 50", "100 0.1 0.2", 100, {0.1, 0.2}},     // '#' glued to the unit
      {"# mhz s ri r 50", "100 0.1 0.2", 100, {0.1, 0.2}},    // any case
      {"# S RI R 50 MHz", "100 0.1 0.2", 100, {0.1, 0.2}},    // any order
      {"# db khz", "100000 -6.020599913279624 0", 100, {0.5, 0}},
      {"# MHz S RI R 50 ! comment", "100 0.1 0.2 ! 3 dB", 100, {0.1, 0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    TFixtParam p;
    p.LoadOnePort(WriteFile("option.s1p", std::string(c.option) + "\n" + c.data + "\n"), 11);
    ASSERT_EQ(p.GetCount(), 1) << p.LoadError.English;
    EXPECT_NEAR(p.GetFrequency(0), c.frequency, 1e-12 * c.frequency);
    ExpectNear(p.GetS11(0), c.value, 1e-12);
  }
}

TEST(TouchstoneOptionLine, OnlySParametersAreRead) {
  for (const char* kind : {"Y", "Z", "H", "G", "y"}) {
    SCOPED_TRACE(kind);
    const std::string path =
        WriteFile("params.s2p", std::string("! made elsewhere\n# MHz ") + kind + " RI R 50\n100 1 2 3 4 5 6 7 8\n");
    TFixtParam p;
    p.LoadTwoPort(path);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_TRUE(Holds(p.LoadError.English, path)) << p.LoadError.English;
    EXPECT_TRUE(Holds(p.LoadError.English, "line 2")) << p.LoadError.English;
    EXPECT_TRUE(Holds(p.LoadError.English, "-parameters cannot be read")) << p.LoadError.English;
  }
}

// ---------------------------------------------------------------------------------------------
// Reference impedance

TEST(TouchstoneReference, ValuesMoveToTheProgramsReference) {
  // A 75-ohm file in a 50-ohm program: a matched 75-ohm load reflects (75 - 50) / (75 + 50);
  // a short and an open stay what they are; a through stays a through.
  TFixtParam one;
  one.LoadOnePort(WriteFile("r75.s1p", "# MHz S RI R 75\n100 0 0\n200 -1 0\n300 1 0\n"), 11);
  ASSERT_EQ(one.GetCount(), 3) << one.LoadError.English;
  ExpectNear(one.GetS11(0), {0.2, 0});
  ExpectNear(one.GetS11(1), {-1, 0});
  ExpectNear(one.GetS11(2), {1, 0});

  TFixtParam two;
  two.LoadTwoPort(WriteFile("r75.s2p", "# MHz S RI R 75\n100 0 0 1 0 1 0 0 0\n200 0 0 0 0 0 0 0 0\n"));
  ASSERT_EQ(two.GetCount(), 2) << two.LoadError.English;
  ExpectNear(two.GetS11(0), {0, 0});
  ExpectNear(two.GetS21(0), {1, 0});
  ExpectNear(two.GetS12(0), {1, 0});
  ExpectNear(two.GetS22(0), {0, 0});
  // Two matched 75-ohm loads, one on each port.
  ExpectNear(two.GetS11(1), {0.2, 0});
  ExpectNear(two.GetS22(1), {0.2, 0});
  ExpectNear(two.GetS21(1), {0, 0});

  // With the program at 75 ohm the same file reads as written, and a 50-ohm file moves.
  TFixedReference seventyFive(75);
  TScopedServices services;
  services->CalKitsModule = &seventyFive;
  one.LoadOnePort(WriteFile("r75b.s1p", "# MHz S RI R 75\n100 0.123456789 -0.5\n200 0 0\n"), 11);
  EXPECT_EQ(one.GetS11(0), (TComplex{0.123456789, -0.5}));
  one.LoadOnePort(WriteFile("r50.s1p", "# MHz S RI R 50\n100 0 0\n200 0 0\n"), 11);
  ExpectNear(one.GetS11(0), {-0.2, 0});

  // The program writes its reference with six significant digits: its own file at a reference
  // it cannot write exactly still reads back without any arithmetic.
  TFixedReference odd(100.0 / 3.0);
  services->CalKitsModule = &odd;
  TFixtParam p;
  p.LoadOnePort(WriteFile("own.s1p", "# Hz S RI R 33.3333\n1E+08\t 1.23456789E-01\t-5.00000000E-01\n"), 11);
  ASSERT_EQ(p.GetCount(), 1) << p.LoadError.English;
  EXPECT_EQ(p.GetS11(0), (TComplex{0.123456789, -0.5}));
}

// A network read under one reference and moved to another holds what a load of its file under
// the other gives, to the bit, whatever reference it was under before, and moves back to the
// file's own values without drift; a network not read from a file stays as it was set.
TEST(TouchstoneReference, AMovedNetworkIsTheFileLoadedUnderTheNewReference) {
  const std::string two = WriteFile("move50.s2p", "# MHz S RI R 50\n100 0.1 0.05 0.8 -0.2 0.7 -0.1 0.12 -0.03\n"
                                                  "200 -0.3 0.2 0.5 0.4 0.5 0.4 0.2 0.1\n");
  const std::string one = WriteFile("move60.s1p", "# MHz S RI R 60\n100 0.3 -0.1\n200 -0.25 0.4\n");
  struct Network {
    const char* name;
    std::function<void(TFixtParam&)> load;
  };
  const Network networks[] = {
      {"two-port", [&](TFixtParam& p) { p.LoadTwoPort(two); }},
      {"one-port into S21", [&](TFixtParam& p) { p.LoadOnePort(one, 21); }},
  };
  auto same = [](const TFixtParam& a, const TFixtParam& b) {
    if (a.GetCount() != b.GetCount() || a.GetCount() != 2) return false;
    for (int i = 0; i < a.GetCount(); ++i) {
      if (!(a.GetS11(i) == b.GetS11(i)) || !(a.GetS21(i) == b.GetS21(i)) || !(a.GetS12(i) == b.GetS12(i)) ||
          !(a.GetS22(i) == b.GetS22(i)) || a.GetFrequency(i) != b.GetFrequency(i))
        return false;
    }
    return true;
  };
  TScopedServices services;
  for (const Network& n : networks) {
    SCOPED_TRACE(n.name);
    TFixedReference fifty(50);
    TFixedReference seventyFive(75);
    services->CalKitsModule = &fifty;
    TFixtParam moved;
    n.load(moved);
    TFixtParam atFifty;
    n.load(atFifty);
    EXPECT_EQ(moved.ValuesReference(), 50.0);
    services->CalKitsModule = &seventyFive;
    TFixtParam atSeventyFive;
    n.load(atSeventyFive);
    ASSERT_FALSE(same(atFifty, atSeventyFive));
    EXPECT_TRUE(moved.MoveToReference(75));
    EXPECT_TRUE(same(moved, atSeventyFive));
    EXPECT_FALSE(moved.MoveToReference(75));
    const TFixtParam copy = moved;
    EXPECT_TRUE(moved.MoveToReference(50));
    EXPECT_TRUE(same(moved, atFifty));
    EXPECT_TRUE(same(copy, atSeventyFive)) << "a copy keeps its own values";
  }
  TFixtParam set;
  set.SetTwoPortData({{0.1, 0}, {0.2, 0}}, {{0.9, 0}, {0.8, 0}}, {{0, 0}, {0, 0}}, {{0.9, 0}, {0.8, 0}}, 200, 100);
  EXPECT_FALSE(set.MoveToReference(75));
  EXPECT_EQ(set.GetS11(1), (TComplex{0.2, 0}));
}

// ---------------------------------------------------------------------------------------------
// Version 2

const char* const kTwoPortV2 =
    "! a version 2 file as analysers write it\n"
    "[Version] 2.0\n"
    "# GHz S RI R 50\n"
    "[Number of Ports] 2\n"
    "[Two-Port Data Order] %ORDER%\n"
    "[Number of Frequencies] 2\n"
    "[Number of Noise Frequencies] 1\n"
    "[Reference] 50 50\n"
    "[Matrix Format] Full\n"
    "[Network Data]\n"
    "0.1 0.11 -0.11 0.5 0.1 0.2 -0.3 0.22 -0.22\n"
    "0.2 0.11 -0.11 0.5 0.1\n"    // a point may go on on the next line
    "    0.2 -0.3 0.22 -0.22\n"
    "[Noise Data]\n"
    "0.1 1.5 0.5 30 0.4\n"
    "[End]\n"
    "after the end: not read\n";

std::string TwoPortV2(const std::string& order) {
  std::string text = kTwoPortV2;
  text.replace(text.find("%ORDER%"), 7, order);
  return text;
}

TEST(TouchstoneVersion2, OneAndTwoPortFiles) {
  // The data order decides which pair is S21 and which S12.
  for (const char* order : {"21_12", "12_21"}) {
    SCOPED_TRACE(order);
    TFixtParam p;
    p.LoadTwoPort(WriteFile("v2.s2p", TwoPortV2(order)));
    ASSERT_EQ(p.GetCount(), 2) << p.LoadError.English;
    EXPECT_EQ(p.Frequencies, (std::vector<double>{100, 200}));
    const bool s21First = std::string(order) == "21_12";
    for (int i = 0; i < 2; ++i) {
      ExpectNear(p.GetS11(i), {0.11, -0.11});
      ExpectNear(p.GetS21(i), s21First ? TComplex{0.5, 0.1} : TComplex{0.2, -0.3});
      ExpectNear(p.GetS12(i), s21First ? TComplex{0.2, -0.3} : TComplex{0.5, 0.1});
      ExpectNear(p.GetS22(i), {0.22, -0.22});
    }
  }

  // A one-port file, keywords in any case, an information block, the reference on the next
  // line (75 ohm: the values move to 50), read by name (".ts") as its [Number of Ports] says.
  const std::string one =
      "[version] 2.1\n# MHz S MA\n[NUMBER OF PORTS] 1\n[Number  of  Frequencies] 2\n"
      "[Begin Information]\n[Anything] at all\n[End Information]\n"
      "[Reference]\n75\n[Network Data]\n100 0 0\n200 1 0\n[End]\n";
  TFixtParam q;
  q.LoadByExtension(WriteFile("v2.ts", one));
  ASSERT_EQ(q.GetCount(), 2) << q.LoadError.English;
  ExpectNear(q.GetS11(0), {0.2, 0});
  ExpectNear(q.GetS11(1), {1, 0});
  q.LoadOnePort(WriteFile("v2.s1p", one), 21);
  ASSERT_EQ(q.GetCount(), 2) << q.LoadError.English;
  ExpectNear(q.GetS21(0), {0.2, 0});
}

TEST(TouchstoneVersion2, WhatCannotBeHonouredIsRefused) {
  const std::string head = "[Version] 2.0\n# MHz S RI R 50\n";
  const std::string two = head + "[Number of Ports] 2\n[Two-Port Data Order] 12_21\n";
  struct Case {
    std::string text;
    const char* says;
  } cases[] = {
      {head + "[Number of Ports] 4\n[Number of Frequencies] 1\n[Network Data]\n", "4 ports"},
      {two + "[Number of Frequencies] 1\n[Mixed-Mode Order] D2,1 C2,1\n[Network Data]\n", "mixed-mode"},
      {two + "[Number of Frequencies] 3\n[Network Data]\n100 1 2 3 4 5 6 7 8\n200 1 2 3 4 5 6 7 8\n[End]\n",
       "[Number of Frequencies] says 3, the [Network Data] hold 2"},
      {two + "[Number of Frequencies] 1\n[Network Data]\n100 1 2 3 4 5 6 7 8\n200 1 2 3 4 5 6 7 8\n[End]\n",
       "says 1, the [Network Data] hold 2"},
      {head + "[Number of Ports] 2\n[Number of Frequencies] 1\n[Network Data]\n", "[Two-Port Data Order]"},
      {two + "[Number of Frequencies] 1\n[Matrix Format] Lower\n[Network Data]\n", "only Full"},
      {two + "[Number of Frequencies] 1\n[Network Data]\n100 1 2 3 4 5 6\n[End]\n", "[End] comes inside"},
      {two + "[Network Data]\n100 1 2 3 4 5 6 7 8\n", "before [Number of Frequencies]"},
      {two + "[Number of Frequencies] 1\n100 1 2 3 4 5 6 7 8\n", "[Network Data]"},
      {two + "[Number of Frequencies] 1\n[Reference] 50 50 50\n", "more impedances"},
      {two + "[Number of Frequencies] 1\n[Reference] 50\n[Network Data]\n", "fewer impedances"},
      {two + "[Number of Frequencies] 0\n", "above zero"},
      {two + "[Number of Frequencies] 1\n[Unheard Of] 1\n", "[Unheard Of]"},  // as the file spells it
      {"[Version] 3.0\n", "[Version]"},
      {"# MHz S RI R 50\n[Number of Ports] 2\n", "version 2"},
      {head + "[Number of Ports] 1\n[Number of Frequencies] 1\n[Network Data]\n100 1 2\n", "describes 1 port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = WriteFile("refused.s2p", c.text);
    TFixtParam p;
    p.LoadTwoPort(path);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_TRUE(Holds(p.LoadError.English, path)) << p.LoadError.English;
    EXPECT_TRUE(Holds(p.LoadError.English, c.says)) << p.LoadError.English;
  }
}

// ---------------------------------------------------------------------------------------------
// Refusal with the file and the line named

TEST(TouchstoneLoadRefused, TheMessageNamesTheFileAndTheLine) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"# MHz S RI R 50\n100 0.1 0.2\n200 0.1 x\n", "line 3: \"200 0.1 x\" cannot be read"},
      {"# MHz S RI R 50\n100 0.1 0.2\n200 0.1 0.2 0.3\n", "line 3: \"200 0.1 0.2 0.3\" does not hold a point"},
      {"# MHz S RI R 50\n100 0.1 0.2\n\n200 0.1\n300 0.1 0.2\n", "line 4: \"200 0.1\" does not hold a point"},
      {"! made elsewhere\n100 0.1 0.2\n", "line 2: \"100 0.1 0.2\" comes before the option line"},
      {"# MHz S RI R 50\n", "holds no usable data"},
      {"! nothing but a comment\n", "holds no usable data"},
      {"", "holds no usable data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = WriteFile("bad.s1p", c.text);
    TFixtParam p;
    p.LoadOnePort(path, 11);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_TRUE(Holds(p.LoadError.English, path)) << p.LoadError.English;
    EXPECT_TRUE(Holds(p.LoadError.English, c.says)) << p.LoadError.English;
  }
}

TEST(TouchstoneLoadRefused, NoiseLinesAfterTwoPortDataAreSkipped) {
  // Version 1: the noise parameters follow where the frequency falls back.
  TFixtParam p;
  p.LoadTwoPort(WriteFile("noise.s2p",
                          "# GHz S MA R 50\n1 0.5 10 0.9 20 0.1 30 0.4 40\n2 0.5 10 0.9 20 0.1 30 0.4 40\n"
                          "! noise parameters\n1 1.2 0.3 45 0.25\n2 1.4 0.35 50 0.3\n"));
  ASSERT_EQ(p.GetCount(), 2) << p.LoadError.English;
  EXPECT_EQ(p.Frequencies, (std::vector<double>{1000, 2000}));
  // Five numbers where the frequency rises are no noise line but a broken point.
  p.LoadTwoPort(WriteFile("noise-not.s2p", "# GHz S MA R 50\n1 0.5 10 0.9 20 0.1 30 0.4 40\n3 1.2 0.3 45 0.25\n"));
  EXPECT_TRUE(Holds(p.LoadError.English, "line 3")) << p.LoadError.English;
}

TEST(TouchstoneLoadRefused, AFixtureKeepsItsNetworkAndSwitch) {
  pathfakes::PathChannel c;
  const std::string good = WriteFile("good.s2p", "# MHz S RI R 50\n100 0.1 0 0.9 0 0.9 0 0.1 0\n"
                                                 "10000 0.1 0 0.9 0 0.9 0 0.1 0\n");
  c.range->LoadDeembeddingFile(0, good);
  c.range->SetDeembeddingEnabled(0, true);
  ASSERT_EQ(c.range->DeembActive, 1);
  for (const std::string& bad :
       {WriteFile("empty.s2p", "# MHz S RI R 50\n"), WriteFile("one.s2p", "# MHz S RI R 50\n100 1 0 1 0 1 0 1 0\n"),
        WriteFile("line.s2p", "# MHz S RI R 50\n100 1 0 1 0 1 0 1 0\n200 1 0 1 0\n"),
        (testenv::Root() / "touchstone-reader" / "missing.s2p").string()}) {
    SCOPED_TRACE(bad);
    try {
      c.range->LoadDeembeddingFile(0, bad);
      ADD_FAILURE() << "no error";
    } catch (const EAbort& e) {
      EXPECT_TRUE(Holds(e.what(), bad)) << e.what();
    }
    EXPECT_EQ(c.range->DeembFile[0], good);
    EXPECT_TRUE(c.range->DeembEnabled[0]);
    EXPECT_EQ(c.range->DeembActive, 1);
    EXPECT_EQ(c.range->DeembNetwork[0].GetCount(), 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Frequencies that fall

// Frequencies are never sorted: a point below the one before it would be looked up in the
// wrong segment (two points swapped give a wrong value between them), so the file is refused
// at the line where the first such point starts; repeats keep the first point.
TEST(TouchstoneFalling, TheFileIsRefusedAtTheFirstLineThatFalls) {
  const std::string v2 = "[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
                         "[Number of Frequencies] 3\n[Network Data]\n";
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"swapped.s1p", "! two points swapped\n# MHz S RI R 50\n1200 0.1 0\n1400 0.16 0\n1300 0.13 0\n1500 0.19 0\n",
       "line 5: the frequency falls: 1300 comes after 1400"},
      {"repeat-then-lower.s1p", "# GHz S MA\n1 0.5 0\n2 0.5 0\n\n2 0.4 0\n1.5 0.3 0\n3 0.2 0\n",
       "line 6: the frequency falls: 1.5 comes after 2"},
      {"back-to-start.s2p", "# MHz S RI\n100 1 2 3 4 5 6 7 8\n200 1 2 3 4 5 6 7 8\n100 1 2 3 4 5 6 7 8\n",
       "line 4: the frequency falls: 100 comes after 200"},
      // A version 2 point on two lines: the line where it starts is named.
      {"v2.s2p", v2 + "100 1 2 3 4\n5 6 7 8\n300 1 2 3 4\n5 6 7 8\n200 1 2 3 4\n5 6 7 8\n[End]\n",
       "line 11: the frequency falls: 200 comes after 300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile(c.name, c.text);
    TFixtParam p;
    p.LoadByExtension(path);
    EXPECT_EQ(p.GetCount(), 0);
    EXPECT_TRUE(Holds(p.LoadError.English, "\"" + path + "\"")) << p.LoadError.English;
    EXPECT_TRUE(Holds(p.LoadError.English, c.says)) << p.LoadError.English;
  }

  // Repeats keep the first point; a two-port file's noise lines, whose frequency starts again,
  // are no falling point.
  TFixtParam p;
  p.LoadOnePort(WriteFile("repeats.s1p", "# MHz S RI R 50\n100 0.1 0\n100 0.2 0\n200 0.3 0\n200 0.4 0\n"), 11);
  ASSERT_EQ(p.GetCount(), 2) << p.LoadError.English;
  EXPECT_EQ(p.GetS11(0), (TComplex{0.1, 0}));
  EXPECT_EQ(p.GetS11(1), (TComplex{0.3, 0}));
  p.LoadTwoPort(WriteFile("noise.s2p", "# GHz S MA R 50\n1 0.5 10 0.9 20 0.1 30 0.4 40\n2 0.5 10 0.9 20 0.1 30 0.4 40\n"
                                       "1 1.2 0.3 45 0.25\n"));
  EXPECT_EQ(p.GetCount(), 2) << p.LoadError.English;
}

// A fixture network asked for with a falling file keeps the one it had, switched on.
TEST(TouchstoneFalling, AFixtureKeepsItsNetwork) {
  pathfakes::PathChannel c;
  const std::string good = WriteFile("rising.s2p", "# MHz S RI R 50\n100 0.1 0 0.9 0 0.9 0 0.1 0\n"
                                                   "10000 0.1 0 0.9 0 0.9 0 0.1 0\n");
  c.range->LoadDeembeddingFile(0, good);
  c.range->SetDeembeddingEnabled(0, true);
  const std::string falling = WriteFile("falling.s2p", "# MHz S RI R 50\n100 0.1 0 0.9 0 0.9 0 0.1 0\n"
                                                       "10000 0.1 0 0.9 0 0.9 0 0.1 0\n5000 0.2 0 0.8 0 0.8 0 0.2 0\n");
  try {
    c.range->LoadDeembeddingFile(0, falling);
    ADD_FAILURE() << "no error";
  } catch (const EAbort& e) {
    EXPECT_TRUE(Holds(e.what(), falling + "\" is refused: line 4")) << e.what();
  }
  EXPECT_EQ(c.range->DeembFile[0], good);
  EXPECT_TRUE(c.range->DeembEnabled[0]);
  EXPECT_EQ(c.range->DeembNetwork[0].Frequencies, (std::vector<double>{100, 10000}));
}

}  // namespace
