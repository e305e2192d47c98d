/*
 * Range-limited readers and register-word helpers shared by the synthesizer state-file sections.
 * Numbers read with the current value as fallback and are forced into range; register words keep
 * only their low 16 bits; word keys are a prefix plus a register name.
 */
#include "instrument/SynthIni.h"

#include <algorithm>

#include "base/CustomIniFile.h"
#include "base/NumberText.h"

namespace synthini {

// Key suffixes in the word arrays' index order, so kRegisterNames[7] names MIX_COUNT.
const std::array<const char*, 10> kRegisterNames = {
    "LF", "CAL_TIME", "VCO_CTRL", "CT_CAL1", "PLL_CAL1", "VCO_AUTO", "PLL_CTRL", "MIX_COUNT", "N_CTRL", "PLL_BIAS"};

// A NaN input comes out as lo, and when lo exceeds hi the result is lo.
double Limit(double x, double lo, double hi) { return std::max(lo, std::min(x, hi)); }

// Clamps in long long before narrowing, so 5000000000 with hi 327600 gives 327600, not a wrapped
// value.
int32_t Limit(long long x, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::max<long long>(lo, std::min<long long>(x, hi)));
}

double ReadLimitedFloat(const TCustomIniFile& ini, const std::string& section, const std::string& key,
                        double current, double lo, double hi) {
  return Limit(ini.ReadFloat(section, key, current), lo, hi);
}

int32_t ReadLimitedInteger(const TCustomIniFile& ini, const std::string& section, const std::string& key,
                           int32_t current, int32_t lo, int32_t hi) {
  if (!ini.ValueExists(section, key)) return Limit(static_cast<long long>(current), lo, hi);
  // Text that TryTextToInt accepts wins; other text falls back to ReadInteger with the current
  // value as default, still clamped.
  if (auto v = TryTextToInt(ini.ReadString(section, key, ""))) return Limit(*v, lo, hi);
  return Limit(static_cast<long long>(ini.ReadInteger(section, key, current)), lo, hi);
}

int32_t ReadWord(const TCustomIniFile& ini, const std::string& section, const std::string& key,
                 int32_t factoryDefault) {
  // Masks without clamping: 0x19200 reads as 0x9200, and -1 as 0xFFFF.
  return ini.ReadInteger(section, key, factoryDefault) & 0xFFFF;
}

void WriteWords(TCustomIniFile& ini, const std::string& section, const char* prefix,
                const std::array<int32_t, 10>& words) {
  for (size_t i = 0; i < words.size(); ++i)
    ini.WriteInteger(section, std::string(prefix) + kRegisterNames[i], words[i]);
}

}  // namespace synthini
