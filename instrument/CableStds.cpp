#include "instrument/CableStds.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>

#include "base/CustomIniFile.h"
#include "base/EAbort.h"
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

std::string FoldAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A text file's bytes as lines, each with its own bytes kept, for a rewrite that changes only
// some of them. UTF-8 (with or without its mark), UTF-16 of either order with its mark, and,
// as the reader takes any other bytes, Windows-1251.
class TFileLines {
 public:
  struct TLine {
    size_t Begin = 0, End = 0, Next = 0;  // content [Begin, End), its line break [End, Next)
    std::string Text;                     // the content as UTF-8
  };

  bool Split(std::string_view bytes) {
    bytes_ = bytes;
    size_t pos = 0;
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
      unit_ = 2;
      bigEndian_ = bytes[0] == '\xFE';
      pos = 2;
      if (bytes.size() % 2 != 0) return false;
    } else {
      if (bytes.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
      // The reader decodes what is no UTF-8 as a whole as Windows-1251, the mark included.
      cp1251_ = !IsValidUtf8(bytes);
      if (cp1251_) pos = 0;
    }
    prefix_ = pos;
    while (pos < bytes.size()) {
      TLine line;
      line.Begin = pos;
      while (pos < bytes.size() && !IsBreak(pos)) pos += unit_;
      line.End = pos;
      if (pos < bytes.size()) {
        const bool cr = Unit(pos) == '\r';
        pos += unit_;
        if (cr && pos < bytes.size() && Unit(pos) == '\n') pos += unit_;
      }
      line.Next = pos;
      const std::string_view content = bytes.substr(line.Begin, line.End - line.Begin);
      line.Text = unit_ == 2 ? DecodeUtf16Bytes(content, bigEndian_)
                  : cp1251_  ? Cp1251ToUtf8(content)
                             : std::string(content);
      Lines.push_back(std::move(line));
    }
    return true;
  }

  // Text in the file's encoding; none for text a Windows-1251 file cannot take as it is (only
  // ASCII is written into one: no text the program writes needs more, and no guess is made).
  std::optional<std::string> Encode(std::string_view utf8) const {
    if (cp1251_ && std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      return std::nullopt;
    if (unit_ == 1) return std::string(utf8);
    std::string out = EncodeUtf16LE(utf8, false);
    if (bigEndian_) {
      for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    }
    return out;
  }
  // The line break the file uses (its first), CR LF in a file without one.
  std::string Break() const {
    for (const TLine& line : Lines) {
      if (line.Next > line.End) return std::string(bytes_.substr(line.End, line.Next - line.End));
    }
    return *Encode("\r\n");
  }
  std::string_view Prefix() const { return bytes_.substr(0, prefix_); }
  std::string_view Bytes(size_t from, size_t to) const { return bytes_.substr(from, to - from); }

  std::vector<TLine> Lines;

 private:
  unsigned Unit(size_t pos) const {
    if (unit_ == 1) return static_cast<unsigned char>(bytes_[pos]);
    const auto a = static_cast<unsigned char>(bytes_[pos]), b = static_cast<unsigned char>(bytes_[pos + 1]);
    return bigEndian_ ? (a << 8 | b) : (b << 8 | a);
  }
  bool IsBreak(size_t pos) const { return Unit(pos) == '\r' || Unit(pos) == '\n'; }

  std::string_view bytes_;
  size_t unit_ = 1;
  size_t prefix_ = 0;
  bool bigEndian_ = false;
  bool cp1251_ = false;
};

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
  TFileLines file;
  if (!file.Split(asRead)) return false;
  // The section's lines: from each of its headers to the next header (the reader takes a
  // section given twice as one). The key that counts is the last one of its name, as the
  // reader takes it; new keys follow the last line of the section's last part that is not blank.
  std::map<std::string, size_t> keyLine;
  std::optional<size_t> last;
  bool ours = false;
  for (size_t i = 0; i < file.Lines.size(); ++i) {
    const std::string_view t = TrimText(file.Lines[i].Text);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      ours = FoldAscii(TrimText(t.substr(1, t.size() - 2))) == FoldAscii(Section);
      if (ours) last = i;
      continue;
    }
    if (!ours || t.empty()) continue;
    last = i;
    const size_t eq = t.find('=');
    if (t.front() == ';' || eq == std::string_view::npos) continue;
    keyLine[FoldAscii(TrimText(t.substr(0, eq)))] = i;
  }
  if (!last) return false;

  // The values as a whole write gives them.
  TMemIniFile whole;
  SaveToIni(whole);
  std::map<size_t, std::optional<std::string>> replaced;  // line -> new text, or none: the line goes
  std::vector<std::string> added;
  auto put = [&](const std::string& key) {
    const std::string value = whole.ReadString(Section, key, std::string());
    const auto at = keyLine.find(FoldAscii(key));
    if (at == keyLine.end()) {
      added.push_back(key + "=" + value);
      return;
    }
    const std::string& text = file.Lines[at->second].Text;
    replaced[at->second] = text.substr(0, text.find('=') + 1) + value;
  };
  auto drop = [&](const std::string& key) {
    const auto at = keyLine.find(FoldAscii(key));
    if (at != keyLine.end()) replaced[at->second] = std::nullopt;
  };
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
    for (const char* key : {kNameKey, kVelocityKey, kLossKey, kFrequencyKey}) drop(Key(key, n));
  }

  const std::string lineBreak = file.Break();
  std::string text(file.Prefix());
  for (size_t i = 0; i < file.Lines.size(); ++i) {
    const TFileLines::TLine& line = file.Lines[i];
    const auto change = replaced.find(i);
    if (change == replaced.end()) {
      text += file.Bytes(line.Begin, line.Next);
    } else if (change->second) {
      const std::optional<std::string> encoded = file.Encode(*change->second);
      if (!encoded) return false;
      text += *encoded;
      text += file.Bytes(line.End, line.Next);
    }
    if (i == *last && !added.empty()) {
      if (line.Next == line.End) text += lineBreak;
      for (const std::string& a : added) {
        const std::optional<std::string> encoded = file.Encode(a);
        if (!encoded) return false;
        text += *encoded + lineBreak;
      }
    }
  }
  out = std::move(text);
  return true;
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
