#include "base/Colors.h"

#include <algorithm>
#include <array>

// ---------------------------------------------------------------------------------------------
// Colours

namespace {
// The light theme's system colours, 0x00BBGGRR, by index.
constexpr std::array<TColor, 31> kSystemColors = {
    0xC8C8C8,  // 0 scroll bar
    0x000000,  // 1 desktop background
    0xD1B499,  // 2 active caption
    0xDBCDBF,  // 3 inactive caption
    0xF0F0F0,  // 4 menu
    0xFFFFFF,  // 5 window
    0x646464,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0x000000,  // 9 caption text
    0xB4B4B4,  // 10 active border
    0xFCF7F4,  // 11 inactive border
    0xABABAB,  // 12 application work space
    0xD77800,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xF0F0F0,  // 15 button face
    0xA0A0A0,  // 16 button shadow
    0x6D6D6D,  // 17 grey text
    0x000000,  // 18 button text
    0x000000,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x696969,  // 21 3-D dark shadow
    0xE3E3E3,  // 22 3-D light
    0x000000,  // 23 info text
    0xE1FFFF,  // 24 info background
    0x000000,  // 25 (unused)
    0xCC6600,  // 26 hot-tracked item
    0xEAD1B9,  // 27 gradient of the active caption
    0xF2E4D7,  // 28 gradient of the inactive caption
    0xFF9933,  // 29 menu highlight
    0xF0F0F0,  // 30 menu bar
};

int ClampPart(long long p) { return static_cast<int>(std::clamp(p, 0LL, 255LL)); }

TColor RgbFromParts(int r, int g, int b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
}  // namespace

TColor ColorToRgb(TColor c) {
  if ((c >> 24) == 0xFF) {
    const TColor index = c & 0xFF;
    return index < kSystemColors.size() ? kSystemColors[index] : 0;
  }
  return c & 0x00FFFFFF;
}

int GetColorRed(TColor c) { return static_cast<int>(ColorToRgb(c) & 0xFF); }
int GetColorGreen(TColor c) { return static_cast<int>((ColorToRgb(c) >> 8) & 0xFF); }
int GetColorBlue(TColor c) { return static_cast<int>((ColorToRgb(c) >> 16) & 0xFF); }

TColor MakeRgbColor(int r, int g, int b) {
  return RgbFromParts(r & 0xFF, g & 0xFF, b & 0xFF);
}

TColor InvertColor(TColor c) {
  return RgbFromParts(255 - GetColorRed(c), 255 - GetColorGreen(c), 255 - GetColorBlue(c));
}

TColor ColorToGray(TColor c) {
  const int gray = (GetColorRed(c) + GetColorGreen(c) + GetColorBlue(c)) / 3;
  return RgbFromParts(gray, gray, gray);
}

TColor ScaleColor(TColor c, double factor) {
  auto scale = [factor](int p) {
    const double v = p * factor;
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 255.0) return 255;
    return static_cast<int>(v);
  };
  return RgbFromParts(scale(GetColorRed(c)), scale(GetColorGreen(c)), scale(GetColorBlue(c)));
}

TColor FadeColor(TColor c, int steps) {
  const long long delta = 5LL * steps;
  auto fade = [delta](int p) { return ClampPart(p > 128 ? p - delta : p + delta); };
  return RgbFromParts(fade(GetColorRed(c)), fade(GetColorGreen(c)), fade(GetColorBlue(c)));
}
