#include "instrument/CableStds.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "base/AsciiCase.h"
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

void TCableStds::NoteWritten() {
  for (int i = 0; i < Count(); ++i) {
    TCableStd& c = Items[static_cast<size_t>(i)];
    // A new entry takes no line it did not write (a user's "Shelf1" past the count as read).
    if (c.FileEntry < 0) c.FileKeysOnly = true;
    c.FileEntry = i - FirstFileEntry();
  }
}

namespace {

// The number a key ends in, with the text before it: "Owner12" gives "Owner" and 12. Only a
// number as the program writes one (no leading zero, no sign) after a name that is not empty.
std::optional<std::pair<std::string, int>> NumberedKey(const std::string& key) {
  size_t digits = key.size();
  while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9') --digits;
  const size_t count = key.size() - digits;
  if (digits == 0 || count == 0 || count > 6 || (count > 1 && key[digits] == '0')) return std::nullopt;
  return std::make_pair(key.substr(0, digits), std::stoi(key.substr(digits)));
}

}  // namespace

TCableStds::TRewritten TCableStds::RewriteFile(std::string_view asRead, const TCableStds& read, std::string& out) const {
  TIniRewrite file;
  if (!file.Split(asRead) || !file.HasSection(Section)) return TRewritten::Unable;
  // The values as a whole write gives them.
  TMemIniFile whole;
  SaveToIni(whole);
  const auto value = [&](const char* base, int n) { return whole.ReadString(Section, Key(base, n), std::string()); };
  const int was = read.Count() - read.FirstFileEntry();
  const int now = Count() - FirstFileEntry();

  // The lines of each entry as read, with the name of each key before its number.
  struct TEntryLine {
    size_t Line;
    std::string Base;
    std::string Key;  // as read
  };
  std::vector<std::vector<TEntryLine>> linesOf(static_cast<size_t>(was));
  for (const TIniRewrite::TKeyLine& k : file.KeyLines(Section)) {
    const auto numbered = NumberedKey(k.Key);
    if (!numbered || numbered->second >= was) continue;
    const TCableStd& entry = read[numbered->second + read.FirstFileEntry()];
    if (entry.FileKeysOnly) {
      const std::string base = LowerAscii(numbered->first);
      if (base != LowerAscii(kNameKey) && base != LowerAscii(kVelocityKey) && base != LowerAscii(kLossKey) &&
          base != LowerAscii(kFrequencyKey))
        continue;
    }
    linesOf[static_cast<size_t>(numbered->second)].push_back({k.Line, numbered->first, k.Key});
  }
  // Every line kept, by the key the reader finds it under after the rewrite and the key it read
  // before: an entry's lines go with their entry, the others (a user's past the count, not
  // numbered) keep their key. Each must read what it read before: a moved entry's own key that
  // meets a line of the user's would not (the reader takes the last line of a key).
  std::vector<std::pair<std::string, std::string>> readsAs;
  {
    std::map<size_t, bool> owned;
    for (const auto& lines : linesOf) {
      for (const TEntryLine& l : lines) owned[l.Line] = true;
    }
    for (const TIniRewrite::TKeyLine& k : file.KeyLines(Section)) {
      if (owned.count(k.Line) != 0) continue;
      const std::string key = LowerAscii(k.Key);
      if (key == LowerAscii(kCountKey) || key == LowerAscii(kVersionKey)) continue;
      readsAs.emplace_back(k.Key, k.Key);
    }
  }
  // Which entry of the file each entry of the table is; an entry met twice (a copy) is new the
  // second time.
  std::vector<int> from(static_cast<size_t>(now), -1);
  std::vector<bool> kept(static_cast<size_t>(was), false);
  for (int n = 0; n < now; ++n) {
    const int k = (*this)[n + FirstFileEntry()].FileEntry;
    if (k >= 0 && k < was && !kept[static_cast<size_t>(k)]) {
      from[static_cast<size_t>(n)] = k;
      kept[static_cast<size_t>(k)] = true;
    }
  }
  for (int k = 0; k < was; ++k) {
    if (kept[static_cast<size_t>(k)]) continue;
    for (const TEntryLine& line : linesOf[static_cast<size_t>(k)]) file.RemoveLine(line.Line);
  }
  if (was != now) file.Set(Section, kCountKey, whole.ReadString(Section, kCountKey, std::string()));

  // Where the lines of a new entry go: after the last line of the nearest entry before it that
  // has lines in the file (nullopt: at the section's end, after every line of it).
  std::optional<size_t> after;
  const auto lastLine = [](const std::vector<TEntryLine>& lines) {
    size_t last = 0;
    for (const TEntryLine& l : lines) last = std::max(last, l.Line);
    return last;
  };
  // Lines of new entries before the first entry with lines go above it, and above the comments
  // right above it.
  std::vector<std::pair<std::string, std::string>> before;
  std::optional<size_t> firstAnchor;
  for (int n = 0; n < now; ++n) {
    const TCableStd& c = (*this)[n + FirstFileEntry()];
    const int k = from[static_cast<size_t>(n)];
    const std::vector<TEntryLine>* lines = k >= 0 ? &linesOf[static_cast<size_t>(k)] : nullptr;
    if (lines == nullptr || lines->empty()) {
      // A new entry (or one the file held no line of): its four keys, written as a whole write
      // writes them.
      for (const char* base : {kNameKey, kVelocityKey, kLossKey, kFrequencyKey}) {
        if (after) {
          file.InsertAfter(*after, Key(base, n), value(base, n));
        } else {
          before.emplace_back(Key(base, n), value(base, n));
        }
      }
      continue;
    }
    const TCableStd& old = read[k + read.FirstFileEntry()];
    if (k != n) {
      for (const TEntryLine& line : *lines) file.RenameKey(line.Line, line.Base + IntToText(n));
    }
    for (const TEntryLine& line : *lines) {
      // The table's own keys are compared with the table below, changed or not.
      const std::string base = LowerAscii(line.Base);
      if (base == LowerAscii(kNameKey) || base == LowerAscii(kVelocityKey) || base == LowerAscii(kLossKey) ||
          base == LowerAscii(kFrequencyKey))
        continue;
      readsAs.emplace_back(line.Base + IntToText(n), line.Key);
    }
    const auto put = [&](const char* base, bool changed) {
      if (!changed) return;
      // The key's last line is the one the reader takes.
      std::optional<size_t> at;
      for (const TEntryLine& line : *lines) {
        if (LowerAscii(line.Base) == LowerAscii(base)) at = line.Line;
      }
      if (at) {
        file.SetValue(*at, value(base, n));
      } else {
        file.InsertAfter(lastLine(*lines), Key(base, n), value(base, n));
      }
    };
    put(kNameKey, old.GetName() != c.GetName());
    put(kVelocityKey, old.Velocity != c.Velocity);
    put(kLossKey, old.Loss != c.Loss);
    put(kFrequencyKey, old.Frequency != c.Frequency);
    if (!firstAnchor) {
      size_t first = lines->front().Line;
      for (const TEntryLine& l : *lines) first = std::min(first, l.Line);
      firstAnchor = first;
    }
    after = lastLine(*lines);
  }
  if (!before.empty()) {
    if (firstAnchor) {
      size_t at = *firstAnchor;
      while (at > 0 && file.IsComment(at - 1)) --at;
      for (const auto& [key, text] : before) file.InsertBefore(at, key, text);
    } else {
      for (const auto& [key, text] : before) file.Set(Section, key, text);
    }
  }
  std::string bytes;
  if (!file.Result(bytes)) return TRewritten::Unable;
  // Read back as the next start reads it: anything else than this table (a line of the file
  // that meets a key of a moved or new entry) and the list is written whole instead.
  bool same = false;
  try {
    TMemIniFile check;
    check.LoadFromBytes(bytes);
    same = LoadFromIni(check).SameFileEntries(*this);
    TMemIniFile before;
    before.LoadFromBytes(asRead);
    const std::string none = "\x01";
    for (const auto& [now, was] : readsAs) {
      if (!same) break;
      same = check.ReadString(Section, now, none) == before.ReadString(Section, was, none);
    }
  } catch (const std::exception&) {
    same = false;
  }
  if (!same) {
    // The list's own section is the program's; every other section of the file (no part of the
    // list) keeps its keys and values as read.
    TMemIniFile all;
    all.LoadFromBytes(asRead);
    SaveToIni(all);
    out = all.SaveToBytes();
    return TRewritten::Whole;
  }
  out = std::move(bytes);
  return TRewritten::InPlace;
}

TCableStds TCableStds::LoadFromIni(const TCustomIniFile& ini, std::vector<TReason>* notTaken) {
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
  // A value the table takes otherwise than written (beyond the settings' ranges, no number, a
  // name longer than an entry holds) is said: the user would see another value than the list
  // holds. The file keeps it as written.
  const auto number = [&](int n, const char* base, double fallback, double (*fit)(double)) {
    const std::string key = Key(base, n);
    const std::string text = ini.ReadString(Section, key, std::string());
    const std::optional<double> read = TryTextToFloat(text);
    const double taken = fit(read.value_or(fallback));
    if (notTaken != nullptr && (!read || taken != *read) && !(text.empty() && !ini.ValueExists(Section, key))) {
      notTaken->push_back(
          ReasonWith("The cable list %1: \"%2\" is taken as %3", {ini.FileName, key + "=" + ShownText(text, 200), FloatToText(taken)}));
    }
    return taken;
  };
  TCableStds t;
  t.Items.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) {
    // Read in the file's order, so that the notes come in it.
    const std::string name = ini.ReadString(Section, Key(kNameKey, n), std::string());
    const double velocity = number(n, kVelocityKey, TCableStd::DefaultVelocity, TCableStd::ClampVelocity);
    const double loss = number(n, kLossKey, TCableStd::DefaultLoss, TCableStd::ClampLoss);
    const double frequency = number(n, kFrequencyKey, TCableStd::DefaultFrequency, [](double f) { return f; });
    TCableStd c(name, velocity, loss, frequency);
    if (notTaken != nullptr && Utf8ToUtf16(name).size() > static_cast<size_t>(TCableStd::MaxNameLength)) {
      notTaken->push_back(ReasonWith("The cable list %1: \"%2\" is longer than a cable's name may be, and is cut to \"%3\"",
                                     {ini.FileName, Key(kNameKey, n), c.GetName()}));
    }
    c.FileEntry = n;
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
