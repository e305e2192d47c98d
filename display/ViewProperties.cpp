/*
 * Holds the display look's colours, line widths, fonts, digit counts and flags, and saves and
 * restores them as a state file. Setters clamp their input, recompute the text metrics when a font
 * size changes, and report changes through OnChange. LoadFromIni first resets everything through
 * SetDefaults with OnChange held aside, then reads each key over the default, clamping as the
 * setters do. The metrics are never taken from the file: UpdateMetrics measures sample text on
 * MeasureBitmap, which therefore needs its metrics source before the first SetDefaults.
 */
#include "display/ViewProperties.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/AsciiCase.h"
#include "base/Colors.h"
#include "base/CustomIniFile.h"
#include "base/Numbers.h"

// Starts null; code here neither creates nor deletes the object it points to.
TViewProperties* ViewProperties = nullptr;

namespace {

// A std::array also compiles with fewer initialisers and fills the rest with zero, so this list
// must keep kColorCount entries by hand.
constexpr std::array<TColor, TViewProperties::kColorCount> kDefaultMainColors = {
    0x7FFF7F, 0x7FFFFF, 0xFF7F7F, 0x7F7FFF, 0xFFFF7F, 0xFF7FFF, 0x7FFFBF, 0x7FBFFF};
// SetDefaults derives each default aux colour from its main colour through ScaleColor with this
// factor.
constexpr double kAuxColorFactor = 0.67;

// Saving and loading both use these names, so the two keep to the same sections.
const std::string kSectionView = "ViewProperties";
const std::string kSectionFont = "Font";
const std::string kSectionButtonFont = "ButtonFont";
const std::string kSectionIcon = "Icon";

// Appends a single digit character, for example ("MainColor", 3) gives "MainColor3"; only indices
// 0..9 give a digit, and kColorCount stays within that.
std::string IndexedKey(const char* name, int index) { return name + std::string(1, static_cast<char>('0' + index)); }

// The one bounds check shared by the indexed getters and setters.
bool ValidIndex(int index) { return index >= 0 && index < TViewProperties::kColorCount; }

// Colours are stored as the signed decimal text of the 32-bit colour value.
long long ColorToIni(TColor color) { return static_cast<int32_t>(color); }

// The fallback is passed in the same signed 32-bit form that ColorToIni writes; whatever the file
// holds goes through ColorToRgb before it is stored.
TColor ReadColor(const TCustomIniFile& ini, const std::string& section, const std::string& key, TColor current) {
  const int value = ini.ReadInteger(section, key, static_cast<int32_t>(current));
  return ColorToRgb(static_cast<TColor>(value));
}

// A stored width: a number limited to 1..4; anything else keeps the current value.
double ReadWidth(const TCustomIniFile& ini, const std::string& key, double current) {
  // A missing key returns current.
  const double value = ini.ReadFloat(kSectionView, key, current);
  // Tested before clamping so that NaN or infinity never reaches the clamp or the stored width.
  if (!std::isfinite(value)) return current;
  // For example 0.5 loads as 1.0 and 7 as 4.0.
  return ClampToRange(value, TViewProperties::kMinLineWidth, TViewProperties::kMaxLineWidth);
}

// A missing key returns current unchanged; a stored font size of 30 loads as 24.
int ReadClamped(const TCustomIniFile& ini, const std::string& section, const std::string& key, int current, int lo,
                int hi) {
  return ClampToRange(ini.ReadInteger(section, key, current), lo, hi);
}

}  // namespace

// SetMetrics must come before SetDefaults, whose UpdateMetrics measures text on MeasureBitmap;
// OnChange is still empty, so that first SetDefaults notifies no one.
TViewProperties::TViewProperties(ui::FontMetrics* metrics) : MeasureBitmap(100, 100) {
  MeasureBitmap.SetMetrics(metrics);
  SetDefaults();
}

// Passes *this to the handler; does nothing while OnChange is empty.
void TViewProperties::Changed() {
  if (OnChange) OnChange(*this);
}

TColor TViewProperties::GetMainColor(int index) const {
  // The index is cast to size_t only after ValidIndex, so a negative index never wraps to a huge
  // one.
  return ValidIndex(index) ? Shown(MainColor[static_cast<size_t>(index)]) : 0;
}

TColor TViewProperties::GetAuxColor(int index) const {
  return ValidIndex(index) ? Shown(AuxColor[static_cast<size_t>(index)]) : 0;
}

void TViewProperties::SetMainColor(int index, TColor color) {
  if (!ValidIndex(index)) return;
  MainColor[static_cast<size_t>(index)] = color;
  Changed();
}

void TViewProperties::SetAuxColor(int index, TColor color) {
  if (!ValidIndex(index)) return;
  AuxColor[static_cast<size_t>(index)] = color;
  Changed();
}

void TViewProperties::SetLimitColor(TColor color) {
  LimitColor = color;
  Changed();
}

void TViewProperties::SetLimitPassColor(TColor color) {
  LimitPassColor = color;
  Changed();
}

void TViewProperties::SetGridColor(TColor color) {
  if (color == GridColor) return;
  GridColor = color;
  Changed();
}

void TViewProperties::SetXAxisColor(TColor color) {
  if (color == XAxisColor) return;
  XAxisColor = color;
  Changed();
}

void TViewProperties::SetFontColor(TColor color) {
  if (color == FontColor) return;
  FontColor = color;
  Changed();
}

void TViewProperties::SetDataWidth(double width) {
  // Checked before clamping; a NaN would otherwise defeat both the clamp and the equality test.
  if (!std::isfinite(width)) return;
  width = ClampToRange(width, kMinLineWidth, kMaxLineWidth);
  // Compares the clamped value: with 4.0 stored, a request of 9 clamps to 4.0 and fires nothing.
  if (NearlyEqual(width, DataWidth)) return;
  DataWidth = width;
  Changed();
}

void TViewProperties::SetFontSize(int size) {
  // UpdateMetrics runs before Changed so that a handler already sees the new heights.
  FontSize = ClampToRange(size, kMinFontSize, kMaxFontSize);
  UpdateMetrics();
  Changed();
}

void TViewProperties::SetButtonFontSize(int size) {
  ButtonFontSize = ClampToRange(size, kMinFontSize, kMaxFontSize);
  UpdateMetrics();
  Changed();
}

void TViewProperties::SetArgumentDigits(int digits) {
  // Clamped before the comparison: with 10 stored, a request of 12 becomes 10 and nothing fires.
  digits = ClampToRange(digits, kMinArgumentDigits, kMaxArgumentDigits);
  if (digits == ArgumentDigits) return;
  ArgumentDigits = digits;
  Changed();
}

void TViewProperties::SetValueDigits(int digits) {
  digits = ClampToRange(digits, kMinValueDigits, kMaxValueDigits);
  if (digits == ValueDigits) return;
  ValueDigits = digits;
  Changed();
}

void TViewProperties::SetFullScreen(bool on) {
  if (on == FullScreen) return;
  FullScreen = on;
  Changed();
}

void TViewProperties::SetUseDigitalPanel(bool on) {
  if (on == UseDigitalPanel) return;
  UseDigitalPanel = on;
  Changed();
}

void TViewProperties::SetInverseColor(bool on) {
  if (on == InverseColor) return;
  InverseColor = on;
  Changed();
}

void TViewProperties::SetInverseColorText(std::string_view text) {
  // Both branches go through SetInverseColor, so "NORMAL" while already off fires nothing, and
  // "INVERSE" counts as "INV".
  if (StartsWithAsciiNoCase(text, "NORM")) {
    SetInverseColor(false);
  } else if (StartsWithAsciiNoCase(text, "INV")) {
    SetInverseColor(true);
  }
}

std::string TViewProperties::GetInverseColorText() const { return InverseColor ? "INV" : "NORM"; }

void TViewProperties::SetDefaults() {
  MainColor = kDefaultMainColors;
  // Runs after MainColor is assigned, so each aux default is derived from the default main colour.
  for (size_t i = 0; i < AuxColor.size(); ++i) AuxColor[i] = ScaleColor(MainColor[i], kAuxColorFactor);
  LimitColor = 0x0000FF;
  LimitPassColor = 0x00FF00;
  FontName = "Lucida Console";
  FontSize = 9;
  FontColor = 0xC0C0C0;
  ButtonFontName = "Tahoma";
  ButtonFontSize = 9;
  UndegroundColor = 0x0F0F0F;
  GridColor = 0x3F3F3F;
  XAxisColor = 0x2F2F2F;
  MemoryWidth = 1.0;
  DataWidth = 1.0;
  GridWidth = 1.0;
  LimitWidth = 1.0;
  HideMenuBar = false;
  FullScreen = false;
  InverseColor = false;
  UseDigitalPanel = true;
  ArgumentDigits = 8;
  ValueDigits = 5;
  PanelColor = 0xF0CAA6;
  // Needs the font names and sizes set above it.
  UpdateMetrics();
  Changed();
}

// The button font is measured first for FieldHeight and ButtonHeight; the chart font is set last
// and stays selected on MeasureBitmap afterwards.
void TViewProperties::UpdateMetrics() {
  MeasureBitmap.SetFont(ButtonFont());
  Margin = 6;
  IconSize = 32;
  FieldHeight = 2 * MeasureBitmap.TextHeight("H") + 2;
  // If "H" measures 14, FieldHeight is 30 and ButtonHeight is max(2*6+32, 30) = 44.
  ButtonHeight = std::max(2 * Margin + IconSize, FieldHeight);
  MeasureBitmap.SetFont(ChartFont());
  StrHeight = 2 * MeasureBitmap.TextHeight("H") + 2;
}

// Neither font name is written, and LoadFromIni reads neither, so the names always come from
// SetDefaults; PanelColor is not written either.
void TViewProperties::SaveToIni(TCustomIniFile& ini) const {
  for (int i = 0; i < kColorCount; ++i) {
    ini.WriteInteger(kSectionView, IndexedKey("MainColor", i), ColorToIni(MainColor[static_cast<size_t>(i)]));
    ini.WriteInteger(kSectionView, IndexedKey("AuxColor", i), ColorToIni(AuxColor[static_cast<size_t>(i)]));
  }
  ini.WriteInteger(kSectionView, "LimitColor", ColorToIni(LimitColor));
  ini.WriteInteger(kSectionView, "LimitPassColor", ColorToIni(LimitPassColor));
  ini.WriteInteger(kSectionView, "UndegroundColor", ColorToIni(UndegroundColor));
  ini.WriteInteger(kSectionView, "GridColor", ColorToIni(GridColor));
  ini.WriteInteger(kSectionView, "XAxisColor", ColorToIni(XAxisColor));
  ini.WriteFloat(kSectionView, "MemoryWidth", MemoryWidth);
  ini.WriteFloat(kSectionView, "DataWidth", DataWidth);
  ini.WriteFloat(kSectionView, "GridWidth", GridWidth);
  ini.WriteFloat(kSectionView, "LimitWidth", LimitWidth);

  ini.WriteInteger(kSectionFont, "Size", FontSize);
  ini.WriteInteger(kSectionFont, "Color", ColorToIni(FontColor));
  ini.WriteInteger(kSectionFont, "StrHeight", StrHeight);

  ini.WriteInteger(kSectionButtonFont, "Size", ButtonFontSize);
  ini.WriteInteger(kSectionButtonFont, "FieldHeight", FieldHeight);
  ini.WriteInteger(kSectionButtonFont, "ButtonHeight", ButtonHeight);

  ini.WriteInteger(kSectionIcon, "IconSize", IconSize);

  ini.WriteBool(kSectionView, "HideMenuBar", HideMenuBar);
  ini.WriteBool(kSectionView, "FullScreen", FullScreen);
  ini.WriteBool(kSectionView, "InverseColor", InverseColor);
  ini.WriteBool(kSectionView, "UseDigitalPanel", UseDigitalPanel);
  ini.WriteInteger(kSectionView, "ValueDigits", ValueDigits);
  ini.WriteInteger(kSectionView, "ArgumentDigits", ArgumentDigits);
}

void TViewProperties::LoadFromIni(const TCustomIniFile& ini) {
  {
    // The defaults go in without a notice; the closure comes back even when a handler throws.
    struct Silence {
      TChangeEvent& slot;
      TChangeEvent kept;
      // The handler is moved out first and the slot then cleared explicitly, because a moved-from
      // std::function is not guaranteed to be empty.
      explicit Silence(TChangeEvent& s) : slot(s), kept(std::move(s)) { slot = nullptr; }
      // Runs on leaving the block, including by an exception, so the handler is always put back.
      ~Silence() { slot = std::move(kept); }
    } silence(OnChange);
    // Its Changed call finds OnChange empty and fires nothing.
    SetDefaults();
  }

  // Main and aux are read independently: an aux key missing from the file keeps the aux value
  // derived from the default main colour, not from the main colour just loaded.
  for (int i = 0; i < kColorCount; ++i) {
    auto& main = MainColor[static_cast<size_t>(i)];
    auto& aux = AuxColor[static_cast<size_t>(i)];
    main = ReadColor(ini, kSectionView, IndexedKey("MainColor", i), main);
    aux = ReadColor(ini, kSectionView, IndexedKey("AuxColor", i), aux);
  }
  LimitColor = ReadColor(ini, kSectionView, "LimitColor", LimitColor);
  LimitPassColor = ReadColor(ini, kSectionView, "LimitPassColor", LimitPassColor);
  UndegroundColor = ReadColor(ini, kSectionView, "UndegroundColor", UndegroundColor);
  GridColor = ReadColor(ini, kSectionView, "GridColor", GridColor);
  XAxisColor = ReadColor(ini, kSectionView, "XAxisColor", XAxisColor);
  MemoryWidth = ReadWidth(ini, "MemoryWidth", MemoryWidth);
  DataWidth = ReadWidth(ini, "DataWidth", DataWidth);
  GridWidth = ReadWidth(ini, "GridWidth", GridWidth);
  // Kept and saved only; whatever number the file holds.
  LimitWidth = ini.ReadFloat(kSectionView, "LimitWidth", LimitWidth);
  // A non-finite value falls back to 1.0 directly rather than to the previous width.
  if (!std::isfinite(LimitWidth)) LimitWidth = 1.0;

  // Both font sizes are read before UpdateMetrics, so the metrics are measured with the loaded
  // sizes.
  FontSize = ReadClamped(ini, kSectionFont, "Size", FontSize, kMinFontSize, kMaxFontSize);
  FontColor = ReadColor(ini, kSectionFont, "Color", FontColor);
  ButtonFontSize = ReadClamped(ini, kSectionButtonFont, "Size", ButtonFontSize, kMinFontSize, kMaxFontSize);

  // "StrHeight", "FieldHeight", "ButtonHeight" and "IconSize" are written for other readers;
  // here the metrics always follow from the fonts.
  UpdateMetrics();

  HideMenuBar = ini.ReadBool(kSectionView, "HideMenuBar", HideMenuBar);
  FullScreen = ini.ReadBool(kSectionView, "FullScreen", FullScreen);
  // Assigned directly rather than through SetInverseColor, so no notice fires; none of these flags
  // affects the metrics above.
  InverseColor = ini.ReadBool(kSectionView, "InverseColor", InverseColor);
  UseDigitalPanel = ini.ReadBool(kSectionView, "UseDigitalPanel", UseDigitalPanel);
  ArgumentDigits =
      ReadClamped(ini, kSectionView, "ArgumentDigits", ArgumentDigits, kMinArgumentDigits, kMaxArgumentDigits);
  ValueDigits = ReadClamped(ini, kSectionView, "ValueDigits", ValueDigits, kMinValueDigits, kMaxValueDigits);
}
