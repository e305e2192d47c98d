/*
 * Turns a Font into a QFont at a fixed 96/72 pixels per point, drawing two named faces with DejaVu
 * families, with a rounding MulDiv for the scaling.
 */
#include "ui/Font.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

#include "base/AsciiCase.h"

namespace ui {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  const int64_t half = std::llabs(c) / 2;
  const bool negative = (p < 0) != (c < 0);
  // Halves round away from zero: MulDiv(9, 96, 72) gives (864 + 36) / 72 = 12, and MulDiv(-7, 1,
  // 2) gives -(7 + 1) / 2 = -4.
  const int64_t q = (std::llabs(p) + half) / std::llabs(c);
  return static_cast<int>(negative ? -q : q);
}

int Font::PixelSize() const {
  if (Size < 0) return -Size;
  const int px = MulDiv(Size, 96, 72);
  // Sizes of 0 pt (0 px) are raised to 1.
  return px < 1 ? 1 : px;
}

std::string Font::FamilyFor(const std::string& name) {
  if (EqualsAsciiNoCase(name, "Lucida Console")) return "DejaVu Sans Mono";
  if (EqualsAsciiNoCase(name, "Tahoma")) return "DejaVu Sans";
  return name;
}

QFont Font::ToQFont() const {
  QFont f(QString::fromStdString(FamilyFor(Name)));
  f.setPixelSize(PixelSize());
  f.setBold(Bold);
  f.setItalic(Italic);
  f.setUnderline(Underline);
  f.setKerning(false);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

}  // namespace ui
