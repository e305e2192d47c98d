#include "calibration/CalKit.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/EAbort.h"
#include "base/IniRewrite.h"
#include "base/MemIniFile.h"
#include "base/NumberText.h"
#include "base/ProgramPaths.h"
#include "base/TextCodec.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/StandardModelKernels.h"
#include "calibration/StandardModels.h"
#include "model/FileReadContract.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace {

const char* const kStandardSections[4] = {"Short", "Open", "Load", "Thru"};

enum TStandardIndex { kShort = 0, kOpen = 1, kLoad = 2, kThru = 3 };


}  // namespace

TCalKit::TCalKit(TCalKits* kits, const std::string& name)
    : TFContainer(kits), Name(name), Kits(kits), DefaultName(name) {}

void TCalKit::NotifyChange(TFObject* sender) const {
  if (Kits) Kits->NotifyChange(sender);
}

void TCalKit::SetName(const std::string& name) {
  Name = name;
  NotifyChange(this);
}

TCalStd* TCalKit::GetStandard(int i) const {
  if (i < 0 || i >= GetCount()) throw EAbort("Illegal parameter value", 224);
  return static_cast<TCalStd*>(GetItem(i));
}

const TCalStd* TCalKit::Standard(int i) const {
  return i >= 0 && i < GetCount() ? static_cast<const TCalStd*>(GetItem(i)) : nullptr;
}

std::string TCalKit::GetStandardScpiName(int i) {
  switch (i) {
    case kShort: return "SHORt";
    case kOpen: return "OPEN";
    case kLoad: return "LOAD";
    case kThru: return "THRU";
    default: return "NONE";
  }
}

bool TCalKit::IsUnchanged() const {
  if (Name != DefaultName) return false;
  for (int i = 0; i < 4; ++i) {
    const TCalStd* s = Standard(i);
    if (s && !s->IsUnchanged()) return false;
  }
  return true;
}

void TCalKit::Restore() {
  Name = DefaultName;
  for (int i = 0; i < 4 && i < GetCount(); ++i) GetStandard(i)->Restore();
}

double TCalKit::GetReferenceImpedance() const {
  const TCalKitsModule* module = Kits ? Kits->GetModule() : nullptr;
  return module ? module->GetReferenceImpedance() : ReferenceImpedanceOhm();
}

bool TCalKit::TableValue(const TCalStd& s, double f, bool thru, TComplex& value) {
  const TFixtParam* table = s.GetUseModuleData() ? &s.ModuleData : s.GetUseDatabaseStd() ? &s.TouchstoneData : nullptr;
  if (!table) return false;
  const TSParams p = table->InterpolateAt(f * 1e-6);
  value = thru ? p.S21 : p.S11;
  return true;
}

namespace {

// The analytic value of standard k (kShort .. kThru) with coefficients v at f (Hz), inline so
// that a run of frequencies is one loop without calls.
inline TComplex ModelValue(int k, const TCalStdValues& v, double zref, double f) {
  namespace sm = standardmodels;
  switch (k) {
    case kShort:
      return sm::OffsetLineReflection(f, sm::ShortTermination(f, v.L, zref), v.OffsetDelay, v.OffsetZ0, v.OffsetLoss,
                                      zref);
    case kOpen:
      return sm::OffsetLineReflection(f, sm::OpenTermination(f, v.C, zref), v.OffsetDelay, v.OffsetZ0, v.OffsetLoss,
                                      zref);
    case kLoad:
      return sm::OffsetLineReflection(f, TComplex{}, v.OffsetDelay, v.OffsetZ0, v.OffsetLoss, zref);
    default:
      return sm::OffsetLineTransmission(f, v.OffsetDelay, v.OffsetZ0, v.OffsetLoss, zref);
  }
}

}  // namespace

TComplex TCalKit::StandardValue(int k, double f) const {
  const TCalStd* s = Standard(k);
  if (!s) return {};
  TComplex value;
  if (TableValue(*s, f, k == kThru, value)) return value;
  return ModelValue(k, s->GetValues(), GetReferenceImpedance(), f);
}

TComplex TCalKit::GetShortGamma(double f) const { return StandardValue(kShort, f); }
TComplex TCalKit::GetOpenGamma(double f) const { return StandardValue(kOpen, f); }
TComplex TCalKit::GetLoadGamma(double f) const { return StandardValue(kLoad, f); }
TComplex TCalKit::GetThruS21(double f) const { return StandardValue(kThru, f); }

void TCalKit::GetStandardValues(int standard, const double* frequenciesMHz, size_t n, TComplex* out) const {
  const TCalStd* s = standard >= kShort && standard <= kThru ? Standard(standard) : nullptr;
  if (!s) {
    for (size_t i = 0; i < n; ++i) out[i] = TComplex{};
    return;
  }
  // The same arithmetic as the single getters, with the coefficients and the source read once
  // and the reflections worked out a block of points at a time.
  if (s->GetUseModuleData() || s->GetUseDatabaseStd()) {
    for (size_t i = 0; i < n; ++i) TableValue(*s, frequenciesMHz[i] * 1e6, standard == kThru, out[i]);
    return;
  }
  const TCalStdValues v = s->GetValues();
  const double zref = GetReferenceImpedance();
  namespace sm = standardmodels;
  switch (standard) {
    case kShort:
      sm::OffsetLineReflectionRun([&](const auto& f) { return sm::ShortTermination(f, v.L, zref); }, frequenciesMHz, n,
                                  v.OffsetDelay, v.OffsetZ0, v.OffsetLoss, zref, out);
      break;
    case kOpen:
      sm::OffsetLineReflectionRun([&](const auto& f) { return sm::OpenTermination(f, v.C, zref); }, frequenciesMHz, n,
                                  v.OffsetDelay, v.OffsetZ0, v.OffsetLoss, zref, out);
      break;
    case kLoad:
      sm::OffsetLineReflectionRun([](const auto& f) { return sm::MatchedTermination(f); }, frequenciesMHz, n, v.OffsetDelay, v.OffsetZ0,
                                  v.OffsetLoss, zref, out);
      break;
    default:
      for (size_t i = 0; i < n; ++i) out[i] = ModelValue(kThru, v, zref, frequenciesMHz[i] * 1e6);
      break;
  }
}

namespace {

// Bit for bit, so that a value changed by a rounding step counts as changed.
bool SameBits(const double* a, const double* b, size_t n) { return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0; }

bool SameValues(const TCalStdValues& a, const TCalStdValues& b) {
  return SameBits(a.C, b.C, 4) && SameBits(a.L, b.L, 4) && SameBits(&a.OffsetDelay, &b.OffsetDelay, 1) &&
         SameBits(&a.OffsetZ0, &b.OffsetZ0, 1) && SameBits(&a.OffsetLoss, &b.OffsetLoss, 1);
}

}  // namespace

const std::vector<TComplex>& TCalKit::CachedStandardValues(int standard, const std::vector<double>& frequenciesMHz) const {
  if (standard < kShort || standard > kThru) throw EAbort("Illegal parameter value", 224);
  const TCalStd* s = Standard(standard);
  if (!s || s->GetUseModuleData() || s->GetUseDatabaseStd()) {
    // Tables (and standards the kit does not have) are not kept: they are read as they are now.
    TValueCache& c = ValueCache[standard];
    c.Valid = false;
    c.Out.resize(frequenciesMHz.size());
    GetStandardValues(standard, frequenciesMHz.data(), frequenciesMHz.size(), c.Out.data());
    return c.Out;
  }
  TValueCache& c = ValueCache[standard];
  const double zref = GetReferenceImpedance();
  const bool fits = c.Valid && c.Standard == s && SameValues(c.Values, s->GetValues()) &&
                    SameBits(&c.ReferenceImpedance, &zref, 1) && c.Frequencies.size() == frequenciesMHz.size() &&
                    SameBits(c.Frequencies.data(), frequenciesMHz.data(), frequenciesMHz.size());
  if (!fits) {
    c.Valid = false;
    c.Standard = s;
    c.Values = s->GetValues();
    c.ReferenceImpedance = zref;
    c.Frequencies = frequenciesMHz;
    c.Out.resize(frequenciesMHz.size());
    GetStandardValues(standard, frequenciesMHz.data(), frequenciesMHz.size(), c.Out.data());
    c.Valid = true;
  }
  return c.Out;
}

void TCalKit::WriteIni(TCustomIniFile& file) const {
  file.WriteString("CalKit", "Name", Name);
  for (int i = 0; i < 4; ++i) {
    if (const TCalStd* s = Standard(i)) s->WriteIni(file, kStandardSections[i]);
  }
}

void TCalKit::ReadIni(const TCustomIniFile& file) {
  if (file.ValueExists("CalKit", "Name")) {
    const std::string name = file.ReadString("CalKit", "Name", Name);
    if (name.size() <= MaxTextBytes) Name = name;
  }
  for (int i = 0; i < 4 && i < GetCount(); ++i) GetStandard(i)->ReadIni(file, kStandardSections[i]);
}

std::string TCalKit::ResolveUserPath(const std::string& path) {
  std::string full = path;
  if (path.find('/') == std::string::npos) {
    const size_t backslash = path.rfind('\\');
    const std::string name = backslash == std::string::npos ? path : path.substr(backslash + 1);
    full = platform::Paths::folder("CalKit") + "/" + name;
  }
  return SetDefaultExtension(full, ".dat");
}

bool TCalKit::ReadFile(const std::string& path) {
  // Only a name where nothing is reads as no file; a link to nothing or a loop of links is
  // refused for what it is.
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) return false;
  TMemIniFile document;
  TFileReadContract::LoadIni(TReadKind::CalKit, path, document);
  // A file with none of a kit's sections is another kind of file, not a kit cut short.
  bool kitSection = document.SectionExists("CalKit");
  for (int i = 0; i < 4 && i < GetCount(); ++i) kitSection = kitSection || document.SectionExists(kStandardSections[i]);
  if (!kitSection) throw TFileReadContract::Refusal(TReadKind::CalKit, path, ReasonWith("it holds no calibration kit", {}));
  // Every standard's section, each holding the last key of the layout the file was written in
  // (its first standard's last key): without them the kit would end as a mix of the file and
  // the kit it replaces.
  const std::string lastKey = TFileReadContract::LastKey(document, kStandardSections[0]);
  for (int i = 0; i < 4 && i < GetCount(); ++i) {
    TFileReadContract::RequireKey(TReadKind::CalKit, path, document, kStandardSections[i],
                                  lastKey.empty() ? std::string("Name") : lastKey);
  }
  // A name longer than any the program writes is damage: taken in part or left out, the kit
  // would go on with the text (or the data file) of the kit it replaces.
  const auto requireShort = [&](const std::string& section, const char* key) {
    if (!document.ValueExists(section, key) || document.ReadString(section, key, std::string()).size() <= MaxTextBytes) return;
    throw TFileReadContract::Refusal(TReadKind::CalKit, path,
                                     ReasonWith("the value of \"%1\" in the section \"%2\" is longer than %3 bytes",
                                                {key, section, IntToText(static_cast<long long>(MaxTextBytes))}));
  };
  requireShort("CalKit", "Name");
  for (int i = 0; i < 4 && i < GetCount(); ++i) {
    for (const char* key : {"Name", "TouchstoneFile"}) requireShort(kStandardSections[i], key);
  }
  ReadIni(document);
  return true;
}

std::vector<TReason> TCalKit::ReadNotes() const {
  std::vector<TReason> notes;
  for (int i = 0; i < GetCount(); ++i) {
    const TCalStd* s = GetStandard(i);
    if (s == nullptr) continue;
    notes.insert(notes.end(), s->ValueNotes.begin(), s->ValueNotes.end());
    if (!s->TouchstoneNote.empty()) notes.push_back(s->TouchstoneNote);
  }
  return notes;
}

void TCalKit::WriteFile(const std::string& path, bool utf16) const {
  TMemIniFile document;
  WriteIni(document);
  std::string bytes;
  if (utf16) {
    bytes = document.SaveToBytes();
  } else {
    bytes = "\xEF\xBB\xBF";
    bytes += document.GetText();
  }
  const platform::FileResult r = platform::AtomicFile::write(path, bytes);
  if (!r) throw EAbort(FileReason(r));
  if (OnFileWritten) OnFileWritten(path, *this);
}

void TCalKit::RewriteFile(const std::string& path, std::string_view asRead, const std::string& readText) const {
  TMemIniFile now, was;
  WriteIni(now);
  was.LoadFromBytes(readText);
  TIniRewrite file;
  bool mended = file.Split(asRead);
  std::vector<std::string> sections, keys;
  now.ReadSections(sections);
  for (const std::string& section : sections) {
    now.ReadSection(section, keys);
    for (const std::string& key : keys) {
      // Only what the run changed: a key the file lacks (a kit of an earlier layout) is read
      // as the value it had at the read again, and a value the reader took otherwise than
      // written stays in the user's words.
      const std::string value = now.ReadString(section, key, std::string());
      if (!was.ValueExists(section, key) || was.ReadString(section, key, std::string()) != value) {
        file.Set(section, key, value);
      }
    }
  }
  std::string bytes;
  mended = mended && file.Result(bytes);
  if (!mended) {
    throw AbortWith("%1 cannot take this run's changes to the kit \"%2\" without losing what else it holds (a "
                    "name its encoding cannot hold as written): it is left as it is, and the changes are not saved",
                    {path, Name});
  }
  const platform::FileResult r = platform::AtomicFile::write(path, bytes);
  if (!r) throw EAbort(FileReason(r));
  if (OnFileWritten) OnFileWritten(path, *this);
}

std::function<void(const std::string& path, const TCalKit& kit)> TCalKit::OnFileWritten;

void TCalKit::SaveToFile(const std::string& path) const { WriteFile(ResolveUserPath(path), false); }

void TCalKit::LoadFromFile(const std::string& path) { LoadFromExactFile(ResolveUserPath(path)); }

void TCalKit::LoadFromExactFile(const std::string& path) {
  if (ReadFile(path)) NotifyChange(this);
}
