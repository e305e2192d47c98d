#include "instrument/CableStds.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "base/CustomIniFile.h"
#include "base/EAbort.h"
#include "base/IniRewrite.h"
#include "base/MemIniFile.h"
#include "base/TextCodec.h"
#include "base/NumberText.h"
#include "platform/Paths.h"
#include "model/FileReadContract.h"
#include "model/Services.h"

namespace {

const char* const kVersionKey = "Version";
const char* const kCountKey = "CableCount";
const char* const kNameKey = "CableName";
const char* const kVelocityKey = "Velocity";
const char* const kLossKey = "CableLoss";
const char* const kFrequencyKey = "Frequency";

std::string Key(const char* base, int n) { return base + IntToText(n); }

}  // namespace

TCableStds TCableStds::BuiltIn(const std::string& userDefinedName) {
  TCableStds t;
  t.Items = {
      {userDefinedName, 1.0, 0.0},
      {"RG142", 0.69, 0.443},
      {"RG17, 17A", 0.659, 0.18},
      {"RG174", 0.66, 0.984},
      {"RG178B", 0.69, 1.509},
      {"RG187, 188", 0.69, 1.017},
      {"RG213/U", 0.66, 0.292},
      {"RG214", 0.659, 0.292},
      {"RG223", 0.659, 0.165},
      {"RG55, 55A, 55B", 0.659, 0.541},
      {"RG58, 58B", 0.659, 1.574},
      {"RG58A, 58C", 0.659, 0.787},
      {"RG8, 8A, 10, 10A", 0.659, 0.262},
      {"RG9, 9A", 0.659, 0.289},
  };
  return t;
}

bool TCableStds::Add(const TCableStd& cable) {
  if (Count() - FirstFileEntry() >= MaxCount) return false;
  Items.push_back(cable);
  return true;
}

bool TCableStds::Insert(int index, const TCableStd& cable) {
  if (Count() - FirstFileEntry() >= MaxCount) return false;
  index = std::clamp(index, FirstFileEntry(), Count());
  Items.insert(Items.begin() + index, cable);
  return true;
}

void TCableStds::InsertOwnFirst(const TCableStd& cable) {
  Items.insert(Items.begin(), cable);
  OwnFirst = true;
}

void TCableStds::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  Items.erase(Items.begin() + index);
  if (index == 0) OwnFirst = false;
}

bool TCableStds::SameFileEntries(const TCableStds& other) const {
  return std::equal(Items.begin() + FirstFileEntry(), Items.end(), other.Items.begin() + other.FirstFileEntry(),
                    other.Items.end());
}

void TCableStds::SaveToIni(TCustomIniFile& ini) const {
  ini.EraseSection(Section);
  ini.WriteInteger(Section, kVersionKey, FileVersion);
  const int first = FirstFileEntry();
  ini.WriteInteger(Section, kCountKey, Count() - first);
  for (int n = 0; n + first < Count(); ++n) {
    const TCableStd& c = (*this)[n + first];
    ini.WriteString(Section, Key(kNameKey, n), c.GetName());
    ini.WriteFloat(Section, Key(kVelocityKey, n), c.Velocity);
    ini.WriteFloat(Section, Key(kLossKey, n), c.Loss);
    ini.WriteFloat(Section, Key(kFrequencyKey, n), c.Frequency);
  }
}

bool TCableStds::RewriteFile(std::string_view asRead, const TCableStds& read, std::string& out) const {
  TIniRewrite file;
  if (!file.Split(asRead) || !file.HasSection(Section)) return false;
  // The values as a whole write gives them.
  TMemIniFile whole;
  SaveToIni(whole);
  auto put = [&](const std::string& key) { file.Set(Section, key, whole.ReadString(Section, key, std::string())); };
  const int was = read.Count() - read.FirstFileEntry();
  const int now = Count() - FirstFileEntry();
  if (was != now) put(kCountKey);
  for (int n = 0; n < now; ++n) {
    const TCableStd& c = (*this)[n + FirstFileEntry()];
    const TCableStd* old = n < was ? &read[n + read.FirstFileEntry()] : nullptr;
    if (!old || old->GetName() != c.GetName()) put(Key(kNameKey, n));
    if (!old || old->Velocity != c.Velocity) put(Key(kVelocityKey, n));
    if (!old || old->Loss != c.Loss) put(Key(kLossKey, n));
    if (!old || old->Frequency != c.Frequency) put(Key(kFrequencyKey, n));
  }
  for (int n = now; n < was; ++n) {
    for (const char* key : {kNameKey, kVelocityKey, kLossKey, kFrequencyKey}) file.Remove(Section, Key(key, n));
  }
  return file.Result(out);
}

TCableStds TCableStds::LoadFromIni(const TCustomIniFile& ini) {
  if (!ini.SectionExists(Section)) {
    throw TFileReadContract::Refusal(TReadKind::CableList, ini.FileName, ReasonWith("it holds no cable list", {}), 200);
  }
  (void)ini.ReadInteger(Section, kVersionKey, 0);  // every version so far reads alike
  // A list without its count was cut before it (refused); one larger than a table holds is
  // refused too: read in part, it would be written back without the rest.
  const int count = TFileReadContract::RequireCount(TReadKind::CableList, ini.FileName, ini, Section, kCountKey, MaxCount, 200);
  // A count beyond the whole entries the file holds is a file cut short (or not the program's):
  // read, it would replace the user's list with one of nameless defaults or an entry of
  // defaults. Every writer puts every key of an entry; an earlier one wrote no frequency, which
  // the first entry tells when a second one follows it. A list of one entry without its
  // frequency cannot be told from one cut before it, and its frequency would read as the
  // default where the file may have said another: it is refused.
  const bool withFrequency = count == 1 || (count > 0 && ini.ValueExists(Section, Key(kFrequencyKey, 0)));
  for (int n = 0; n < count; ++n) {
    bool whole = true;
    for (const char* key : {kNameKey, kVelocityKey, kLossKey, withFrequency ? kFrequencyKey : kLossKey})
      whole = whole && ini.ValueExists(Section, Key(key, n));
    if (!whole) {
      throw TFileReadContract::Refusal(
          TReadKind::CableList, ini.FileName,
          n == 1 ? ReasonWith("it is cut short: \"%1\" is %2, and the list holds 1 entry", {kCountKey, IntToText(count)})
                 : ReasonWith("it is cut short: \"%1\" is %2, and the list holds %3 entries",
                              {kCountKey, IntToText(count), IntToText(n)}),
          200);
    }
  }
  // ReadFloat gives the default for empty, non-finite and unreadable text.
  TCableStds t;
  t.Items.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    TCableStd c(ini.ReadString(Section, Key(kNameKey, n), std::string()),
                TCableStd::ClampVelocity(ini.ReadFloat(Section, Key(kVelocityKey, n), TCableStd::DefaultVelocity)),
                TCableStd::ClampLoss(ini.ReadFloat(Section, Key(kLossKey, n), TCableStd::DefaultLoss)),
                ini.ReadFloat(Section, Key(kFrequencyKey, n), TCableStd::DefaultFrequency));
    t.Items.push_back(std::move(c));
  }
  return t;
}

std::string TCableStds::CompleteFileName(const std::string& name, bool createFolder) {
  std::filesystem::path path(name);
  if (!path.has_parent_path()) {
    const std::string folder =
        createFolder ? platform::Paths::folder(Folder) : platform::Paths::dataRoot() + "/" + Folder;
    path = std::filesystem::path(folder) / path;
  }
  if (!path.filename().has_extension()) path += Extension;
  return path.string();
}
