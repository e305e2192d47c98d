/*
 * Settings and frequency plan of the model with a 16200 MHz device limit, stored in section
 * SynthTV30. Besides the shared keys it keeps a switch delay and two band thresholds, Freq2x and
 * Freq3x, which feed the plan parameters. Its heterodyne words are saved exactly as kept, with no
 * revision slot.
 */
#include "instrument/SynthesizerTV30.h"

#include "base/CustomIniFile.h"
#include "instrument/SynthIni.h"
#include "model/RunMode.h"

namespace {

const char* const kTv30Section = "SynthTV30";

constexpr double kTv30MaxIntermediateFreq = 0.3;
constexpr double kTv30MaxDeviceFrequency = 16200;

}  // namespace

const TSynthesizerTV30::TWords TSynthesizerTV30::kDefaultSignalWords = {
    0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028, 0xFF06, 0x80A8, 0x7000, 0x2A80, 0x0202};
const TSynthesizerTV30::TWords TSynthesizerTV30::kDefaultHeterodyneWords = {
    0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028, 0xFF06, 0x80A8, 0xB400, 0x2A80, 0x6202};

TSynthesizerTV30::TSynthesizerTV30() : TSynthesizerBase(kDefaultIFAccuracy) {
  // LoadDefaults leaves the tolerances alone, so both are set here to the default IFAccuracy.
  LoadDefaults();
  ResetTolerances();
}

void TSynthesizerTV30::LoadDefaults() {
  LoadCommonDefaults<TSynthesizerTV30>();
  SwitchDelay = kDefaultSwitchDelay;
  Freq2x = kDefaultFreq2x;
  Freq3x = kDefaultFreq3x;
}

// SwitchDelay uses the same 0..kMaxDelay range as the shared delays; each threshold is limited to
// 10..16200 MHz on its own.
void TSynthesizerTV30::ClampSettings() {
  using synthini::Limit;
  ClampCommonSettings(kTv30MaxIntermediateFreq, kTv30MaxDeviceFrequency);
  SwitchDelay = Limit(static_cast<long long>(SwitchDelay), 0, kMaxDelay);
  Freq2x = Limit(Freq2x, kMinDeviceFrequency, kTv30MaxDeviceFrequency);
  Freq3x = Limit(Freq3x, kMinDeviceFrequency, kTv30MaxDeviceFrequency);
}

// Key order: plan keys, SwitchDelay, band keys, Freq2x, Freq3x, then the words.
bool TSynthesizerTV30::SaveSettings(TCustomIniFile& ini) const {
  if (!IsServiceEnabled()) return false;
  WritePlanKeys(ini, kTv30Section);
  ini.WriteInteger(kTv30Section, "SwitchDelay", SwitchDelay);
  WriteBandKeys(ini, kTv30Section);
  ini.WriteFloat(kTv30Section, "Freq2x", Freq2x);
  ini.WriteFloat(kTv30Section, "Freq3x", Freq3x);
  WriteWordKeys(ini, kTv30Section, HeterodyneWords);
  return true;
}

bool TSynthesizerTV30::LoadSettings(const TCustomIniFile& ini) {
  if (!IsServiceEnabled()) return false;
  using namespace synthini;
  ReadPlanKeys(ini, kTv30Section, kTv30MaxIntermediateFreq);
  SwitchDelay = ReadLimitedInteger(ini, kTv30Section, "SwitchDelay", SwitchDelay, 0, kMaxDelay);
  ReadBandKeys(ini, kTv30Section, kTv30MaxDeviceFrequency);
  Freq2x = ReadLimitedFloat(ini, kTv30Section, "Freq2x", Freq2x, kMinDeviceFrequency, kTv30MaxDeviceFrequency);
  Freq3x = ReadLimitedFloat(ini, kTv30Section, "Freq3x", Freq3x, kMinDeviceFrequency, kTv30MaxDeviceFrequency);
  ReadWordKeys(ini, kTv30Section, kDefaultSignalWords, kDefaultHeterodyneWords);

  ClampSettings();
  ApplyLoadedSettings();
  return true;
}

TSynthPlanParams TSynthesizerTV30::Params() const {
  // Passes both thresholds, and the model flag set to true, to every channel plan.
  return TSynthPlanParams{ReferenceFreq, IntermediateFreq, Freq2x, Freq3x, true};
}

double TSynthesizerTV30::HeterodyneFrequency(double lo, double /*fr*/) const {
  const double ifreq = IntermediateFreq;
  // Passing either test amounts to lo above IF plus the lower threshold; fr is not used. With IF
  // 0.2, Freq2x 8000 and Freq3x 12000, lo 9000 gives 3000 and lo 7000 stays 7000.
  if (lo > ifreq + Freq3x || lo > ifreq + Freq2x) return lo / 3.0;
  return lo;
}
