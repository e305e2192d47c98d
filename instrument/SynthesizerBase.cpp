/*
 * Shared storage, range limits and state-file handling for the synthesizer settings of both
 * models, plus plan calls routed to the two channels. A model's load calls ReadPlanKeys, reads its
 * own keys, calls ReadBandKeys, reads more of its own keys, then calls ReadWordKeys, and finally
 * clamps and applies. The virtual Params() supplies each model's plan parameters to every channel
 * call.
 */
#include "instrument/SynthesizerBase.h"

#include <string>

#include "base/CustomIniFile.h"
#include "instrument/SynthIni.h"

// Neither resets the channel tolerances nor restarts the sweep; only the form refresh follows the
// defaults.
void TSynthesizerBase::SetDefaults() {
  LoadDefaults();
  if (OnSettingsShown) OnSettingsShown();
}

// Each value is limited on its own. The delays go through the long long overload of Limit, so both
// end within 0..kMaxDelay.
void TSynthesizerBase::ClampCommonSettings(double maxIntermediateFreq, double maxDeviceFrequency) {
  using synthini::Limit;
  IFAccuracy = Limit(IFAccuracy, kMinIFAccuracy, kMaxIFAccuracy);
  ReferenceFreq = Limit(ReferenceFreq, kMinReferenceFreq, kMaxReferenceFreq);
  IntermediateFreq = Limit(IntermediateFreq, kMinIntermediateFreq, maxIntermediateFreq);
  MeasureDelay = Limit(static_cast<long long>(MeasureDelay), 0, kMaxDelay);
  BackScanDelay = Limit(static_cast<long long>(BackScanDelay), 0, kMaxDelay);
  MinFrequency = Limit(MinFrequency, kMinStimulusFrequency, maxDeviceFrequency);
  MaxFrequency = Limit(MaxFrequency, kMinStimulusFrequency, maxDeviceFrequency);
}

// Writes in a fixed key order that the model's own keys follow, so a section's layout stays the
// same.
void TSynthesizerBase::WritePlanKeys(TCustomIniFile& ini, const char* section) const {
  ini.WriteFloat(section, "IFAccuracy", IFAccuracy);
  ini.WriteFloat(section, "ReferenceFreq", ReferenceFreq);
  ini.WriteFloat(section, "IntermediateFreq", IntermediateFreq);
  ini.WriteInteger(section, "MeasureDelay", MeasureDelay);
  ini.WriteInteger(section, "BackScanDelay", BackScanDelay);
}

// A key absent from the section keeps the current value, clamped: IntermediateFreq 0.25 with no
// key and a limit of 0.2 becomes 0.2.
void TSynthesizerBase::ReadPlanKeys(const TCustomIniFile& ini, const char* section, double maxIntermediateFreq) {
  using namespace synthini;
  IFAccuracy = ReadLimitedFloat(ini, section, "IFAccuracy", IFAccuracy, kMinIFAccuracy, kMaxIFAccuracy);
  ReferenceFreq =
      ReadLimitedFloat(ini, section, "ReferenceFreq", ReferenceFreq, kMinReferenceFreq, kMaxReferenceFreq);
  IntermediateFreq = ReadLimitedFloat(ini, section, "IntermediateFreq", IntermediateFreq, kMinIntermediateFreq,
                                      maxIntermediateFreq);
  MeasureDelay = ReadLimitedInteger(ini, section, "MeasureDelay", MeasureDelay, 0, kMaxDelay);
  BackScanDelay = ReadLimitedInteger(ini, section, "BackScanDelay", BackScanDelay, 0, kMaxDelay);
}

void TSynthesizerBase::WriteBandKeys(TCustomIniFile& ini, const char* section) const {
  ini.WriteFloat(section, "MinFrequency", MinFrequency);
  ini.WriteFloat(section, "MaxFrequency", MaxFrequency);
}

void TSynthesizerBase::ReadBandKeys(const TCustomIniFile& ini, const char* section, double maxDeviceFrequency) {
  using synthini::ReadLimitedFloat;
  MinFrequency =
      ReadLimitedFloat(ini, section, "MinFrequency", MinFrequency, kMinStimulusFrequency, maxDeviceFrequency);
  MaxFrequency =
      ReadLimitedFloat(ini, section, "MaxFrequency", MaxFrequency, kMinStimulusFrequency, maxDeviceFrequency);
}

void TSynthesizerBase::WriteWordKeys(TCustomIniFile& ini, const char* section, const TWords& heterodyne) const {
  synthini::WriteWords(ini, section, synthini::kSignalPrefix, SignalWords);
  synthini::WriteWords(ini, section, synthini::kHeterodynePrefix, heterodyne);
}

// One loop fills both arrays index by index. Each word missing from the section falls back to the
// matching default, and every word is reduced to 16 bits.
void TSynthesizerBase::ReadWordKeys(const TCustomIniFile& ini, const char* section, const TWords& signalDefaults,
                                    const TWords& heterodyneDefaults) {
  using namespace synthini;
  for (size_t i = 0; i < SignalWords.size(); ++i) {
    SignalWords[i] = ReadWord(ini, section, std::string(kSignalPrefix) + kRegisterNames[i], signalDefaults[i]);
    HeterodyneWords[i] =
        ReadWord(ini, section, std::string(kHeterodynePrefix) + kRegisterNames[i], heterodyneDefaults[i]);
  }
}

// Params() is virtual, so the channel plans with the calling model's reference, intermediate and
// band-threshold values.
bool TSynthesizerBase::CalcSignalPll(TPllSettings& pll, double f) { return SignalChannel.CalcPll(pll, f, Params()); }

bool TSynthesizerBase::CalcHeterodynePll(TPllSettings& pll, double f) {
  return HeterodyneChannel.CalcPll(pll, f, Params());
}

// Nine values in a fixed order, the last being the model flag as 1.0 or 0.0; a model may append
// more.
std::vector<double> TSynthesizerBase::PlanInputs() const {
  const TSynthPlanParams p = Params();
  return {IFAccuracy,   MinFrequency, MaxFrequency, HeterodyneChannel.Tolerance, p.ReferenceFreq, p.IntermediateFreq,
          p.Freq2x,     p.Freq3x,     p.Model14GHz ? 1.0 : 0.0};
}

double TSynthesizerBase::CalcFrequency(const TPllSettings& pll) const {
  return TSynthChannel::CalcFrequency(pll, Params());
}
