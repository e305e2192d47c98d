// Colour arithmetic of the display look: 0x00BBGGRR values and resolved system colours.
#include <gtest/gtest.h>

#include <limits>
#include "base/Colors.h"

namespace {

// Plain ints, so a case can state parts directly; FromRgb only gives back the same parts for
// values 0..255, since MakeRgbColor wraps each part modulo 256.
struct Rgb {
  int r, g, b;
};

TColor FromRgb(Rgb c) { return MakeRgbColor(c.r, c.g, c.b); }

// Each channel is checked on its own, and the whole colour is printed in hex with each failure.
void ExpectParts(TColor c, Rgb expected) {
  EXPECT_EQ(GetColorRed(c), expected.r) << std::hex << c;
  EXPECT_EQ(GetColorGreen(c), expected.g) << std::hex << c;
  EXPECT_EQ(GetColorBlue(c), expected.b) << std::hex << c;
}

// Plain colours keep red in the low byte. System colours resolve to fixed RGB parts. A 0xFF high
// byte that names no system colour reads as 0,0,0, and a 0x02 high byte is ignored.
TEST(Colour, PartsAndSystemColours) {
  struct Case {
    TColor colour;
    Rgb parts;
  } cases[] = {
      {0x00336699, {0x99, 0x66, 0x33}},  // red in the low byte
      {0x000000FF, {255, 0, 0}},
      {SystemColor(scWindow), {255, 255, 255}},
      {SystemColor(scBtnFace), {240, 240, 240}},
      {SystemColor(scWindowText), {0, 0, 0}},
      {SystemColor(scHighlight), {0, 120, 215}},
      {SystemColor(scBtnShadow), {160, 160, 160}},
      {0xFF0000FF, {0, 0, 0}},           // no such system colour
      {0x02123456, {0x56, 0x34, 0x12}},  // other high bytes do not mark system colours
  };
  for (const Case& c : cases) ExpectParts(c.colour, c.parts);
  // ColorToRgb turns a system colour into its plain 0x00BBGGRR value and passes a plain colour
  // through unchanged.
  EXPECT_EQ(ColorToRgb(SystemColor(scBtnFace)), 0x00F0F0F0u);
  EXPECT_EQ(ColorToRgb(0x00123456), 0x00123456u);
}

TEST(Colour, MakeRgbTakesEachPartModulo256) {
  EXPECT_EQ(MakeRgbColor(1, 2, 3), 0x00030201u);
  // 257 mod 256 = 1 gives 0x01, -1 gives 0xFF, and 300 - 256 = 44 gives 0x2C, so the result is
  // 0x002CFF01.
  EXPECT_EQ(MakeRgbColor(257, -1, 300), 0x002CFF01u);
  EXPECT_EQ(MakeRgbColor(255, 255, 255), 0x00FFFFFFu);
}

TEST(Colour, InvertGrayAndScale) {
  // Each byte is complemented: 0x30→0xCF, 0x20→0xDF, 0x10→0xEF. scWindow resolves to white first,
  // so it inverts to black.
  EXPECT_EQ(InvertColor(0x00102030), 0x00EFDFCFu);
  EXPECT_EQ(InvertColor(SystemColor(scWindow)), 0x00000000u);
  EXPECT_EQ(InvertColor(InvertColor(0x00ABCDEF)), 0x00ABCDEFu);
  // 10+20+31 = 61 and 61/3 = 20. In the next case 764/3 = 254.
  ExpectParts(ColorToGray(FromRgb({10, 20, 31})), {20, 20, 20});  // 61 / 3, integer division
  ExpectParts(ColorToGray(FromRgb({255, 255, 254})), {254, 254, 254});
  struct Case {
    Rgb in;
    double factor;
    Rgb out;
  } cases[] = {
      {{200, 100, 3}, 2, {255, 200, 6}},
      {{201, 100, 3}, 0.5, {100, 50, 1}},  // truncated towards zero
      {{100, 150, 200}, 0.67, {67, 100, 134}},
      {{100, 150, 200}, 0, {0, 0, 0}},
      {{100, 150, 200}, -1, {0, 0, 0}},
      {{100, 150, 200}, std::numeric_limits<double>::quiet_NaN(), {0, 0, 0}},
      {{100, 150, 200}, 1e300, {255, 255, 255}},
  };
  // Parts are multiplied, truncated and clamped to 0..255: 150*0.67 = 100.5 gives 100, 200*2 = 400
  // gives 255. A zero, negative or NaN factor gives black.
  for (const Case& c : cases) ExpectParts(ScaleColor(FromRgb(c.in), c.factor), c.out);
}

TEST(Colour, FadeMovesTowardsTheMiddleWithinRange) {
  struct Case {
    Rgb in;
    int steps;
    Rgb out;
  } cases[] = {
      {{200, 100, 128}, 0, {200, 100, 128}},
      {{200, 100, 128}, 2, {190, 110, 138}},  // 128 is not above 128: it moves up
      {{129, 0, 255}, 1, {124, 5, 250}},
      // Mend: parts used to leave 0..255 when 5 * steps passed the bound.
      {{250, 3, 129}, 60, {0, 255, 0}},
      {{250, 3, 129}, -60, {255, 0, 255}},
      {{10, 245, 128}, 1000000000, {255, 0, 255}},
  };
  // Each part moves 5 per step towards 128: down if above 128, otherwise up. Negative steps move
  // it away. Results clamp to 0..255, so 250 - 300 gives 0, and a billion steps still lands on the
  // ends.
  for (const Case& c : cases) ExpectParts(FadeColor(FromRgb(c.in), c.steps), c.out);
  EXPECT_EQ(FadeColor(0x00563412, 0), 0x00563412u);
}

}  // namespace
