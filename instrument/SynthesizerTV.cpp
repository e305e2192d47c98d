/*
 * Settings and frequency plan of the 5.4 GHz model, stored in section SynthTV. The heterodyne
 * MIX_COUNT word is kept in one of two revision slots. LoadDefaults, GetHeterodyneWords and
 * LoadSettings copy the slot chosen by the current hardware revision into HeterodyneWords. As a
 * result, the word that is saved or handed out follows the revision read at that moment.
 */
#include "instrument/SynthesizerTV.h"

#include "base/CustomIniFile.h"
#include "instrument/SynthIni.h"
#include "model/ICalibrationFacade.h"
#include "model/RunMode.h"
#include "model/Services.h"

namespace {

const char* const kTvSection = "SynthTV";

constexpr double kTvMaxIntermediateFreq = 0.2;
constexpr double kTvMaxDeviceFrequency = 6000;

}  // namespace

const TSynthesizerTV::TWords TSynthesizerTV::kDefaultSignalWords = {
    0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028, 0xFF06, 0x80A8, 0x7000, 0x2A80, 0x0202};
const TSynthesizerTV::TWords TSynthesizerTV::kDefaultHeterodyneWords = {
    0xFF83, 0x1000, 0x4D02, 0xECBF, 0x0028, 0xFF06, 0x80A8, 0x9200, 0x2A80, 0x6202};

// LoadDefaults leaves the tolerances untouched, so both are set here to the default IFAccuracy,
// 0.00001.
TSynthesizerTV::TSynthesizerTV() : TSynthesizerBase(kDefaultIFAccuracy) {
  LoadDefaults();
  ResetTolerances();
}

void TSynthesizerTV::LoadDefaults() {
  LoadCommonDefaults<TSynthesizerTV>();
  Heter3x = false;
  Signal3x = false;
  LoMixCountRev1 = kDefaultLoMixCountRev1;
  LoMixCountRev2 = kDefaultLoMixCountRev2;
  HeterodyneWords[wMIX_COUNT] = MixCountOfRevision();
}

void TSynthesizerTV::ClampSettings() {
  ClampCommonSettings(kTvMaxIntermediateFreq, kTvMaxDeviceFrequency);
}

int TSynthesizerTV::GetHardwareRevision() const {
  const ICalibrationFacade* cal = Services().CalibratorModule;
  return cal ? cal->GetHardwareRevision() : 1;
}

// Returns a reference, so writing through it changes the stored slot. Revision 2 uses
// LoMixCountRev2; revision 1, 3, or no calibration module uses LoMixCountRev1.
int32_t& TSynthesizerTV::MixCountOfRevision() {
  return GetHardwareRevision() == 2 ? LoMixCountRev2 : LoMixCountRev1;
}

void TSynthesizerTV::GetHeterodyneWords(TWords& words) {
  // The slot is copied in first, so a revision change since the last load still yields that
  // revision's word.
  HeterodyneWords[wMIX_COUNT] = MixCountOfRevision();
  words = HeterodyneWords;
}

bool TSynthesizerTV::SaveSettings(TCustomIniFile& ini) {
  if (!IsServiceEnabled()) return false;
  WritePlanKeys(ini, kTvSection);
  ini.WriteBool(kTvSection, "Heter3x", Heter3x);
  ini.WriteBool(kTvSection, "Signal3x", Signal3x);
  WriteBandKeys(ini, kTvSection);
  TWords heterodyne;
  GetHeterodyneWords(heterodyne);
  WriteWordKeys(ini, kTvSection, heterodyne);
  return true;
}

bool TSynthesizerTV::LoadSettings(const TCustomIniFile& ini) {
  if (!IsServiceEnabled()) return false;
  using namespace synthini;
  ReadPlanKeys(ini, kTvSection, kTvMaxIntermediateFreq);
  // A missing Heter3x or Signal3x key reads as false rather than keeping the current value.
  Heter3x = ini.ReadBool(kTvSection, "Heter3x", false);
  Signal3x = ini.ReadBool(kTvSection, "Signal3x", false);
  ReadBandKeys(ini, kTvSection, kTvMaxDeviceFrequency);
  ReadWordKeys(ini, kTvSection, kDefaultSignalWords, kDefaultHeterodyneWords);
  // The MIX_COUNT read lands in the slot that the words sent to the instrument use, so a loaded
  // value is the one that gets sent.
  const bool rev2 = GetHardwareRevision() == 2;
  int32_t& mixCount = rev2 ? LoMixCountRev2 : LoMixCountRev1;
  // Overwrites the MIX_COUNT that ReadWordKeys stored. With no key on revision 2 the slot gets
  // 0xB200, not the 0x9200 of the default array.
  mixCount = ReadWord(ini, kTvSection, std::string(kHeterodynePrefix) + kRegisterNames[wMIX_COUNT],
                      rev2 ? kDefaultLoMixCountRev2 : kDefaultLoMixCountRev1);
  HeterodyneWords[wMIX_COUNT] = mixCount;

  ClampSettings();
  ApplyLoadedSettings();
  return true;
}

TSynthPlanParams TSynthesizerTV::Params() const {
  // Band thresholds are zero and the model flag is false for this model's channel plans.
  return TSynthPlanParams{ReferenceFreq, IntermediateFreq, 0, 0, false};
}

std::vector<double> TSynthesizerTV::PlanInputs() const {
  std::vector<double> inputs = TSynthesizerBase::PlanInputs();
  inputs.push_back(Heter3x ? 1.0 : 0.0);
  inputs.push_back(Signal3x ? 1.0 : 0.0);
  return inputs;
}

// Heter3x wins when both are set. With fr 3000 and IF 0.18, Heter3x gives 999.94 and Signal3x
// alone gives 3000.06.
double TSynthesizerTV::HeterodyneFrequency(double lo, double fr) const {
  if (Heter3x) return (fr - IntermediateFreq) / 3.0;
  if (Signal3x) return fr + IntermediateFreq / 3.0;
  return lo;
}
