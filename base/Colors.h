#pragma once
// Colour arithmetic on 0x00BBGGRR values and the fixed light theme of system colours.
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Colours: 0x00BBGGRR (red in the low byte). A value with the high byte 0xFF is a system colour,
// indexed by its low byte (the classic window-system indices: 5 window, 15 button face, ...),
// resolved from a fixed light theme.

using TColor = uint32_t;

enum TSystemColorIndex : uint8_t {
  scScrollBar = 0,
  scBackground = 1,
  scActiveCaption = 2,
  scInactiveCaption = 3,
  scMenu = 4,
  scWindow = 5,
  scWindowFrame = 6,
  scMenuText = 7,
  scWindowText = 8,
  scCaptionText = 9,
  scActiveBorder = 10,
  scInactiveBorder = 11,
  scAppWorkSpace = 12,
  scHighlight = 13,
  scHighlightText = 14,
  scBtnFace = 15,
  scBtnShadow = 16,
  scGrayText = 17,
  scBtnText = 18,
  scInactiveCaptionText = 19,
  scBtnHighlight = 20,
  sc3DDkShadow = 21,
  sc3DLight = 22,
  scInfoText = 23,
  scInfoBk = 24,
  scHotLight = 26,
  scGradientActiveCaption = 27,
  scGradientInactiveCaption = 28,
  scMenuHilight = 29,
  scMenuBar = 30,
};

constexpr TColor SystemColor(TSystemColorIndex index) { return 0xFF000000u | index; }
// The plain RGB value (high byte 0) of a colour; system colours resolved, unknown indices black.
TColor ColorToRgb(TColor c);
int GetColorRed(TColor c);
int GetColorGreen(TColor c);
int GetColorBlue(TColor c);
// r + g * 256 + b * 65536, each part taken modulo 256.
TColor MakeRgbColor(int r, int g, int b);
// Each part p becomes 255 - p.
TColor InvertColor(TColor c);
// Every part becomes (r + g + b) / 3 (integer division).
TColor ColorToGray(TColor c);
// Each part times factor, truncated towards zero and limited to 0..255.
TColor ScaleColor(TColor c, double factor);
// Each part moves by 5 * steps towards the middle (parts above 128 down, the others up),
// limited to 0..255.
TColor FadeColor(TColor c, int steps);
