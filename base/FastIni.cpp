/*
 * Keeps an ini document as a vector of sections, each a vector of stored lines (either "key=value"
 * with the key trimmed, or a raw row), and finds sections and keys through hash indexes that are
 * rebuilt lazily. Every load (file, bytes or SetStrings) parses into a fresh Impl and swaps it in
 * only at the end, so a throw during parsing leaves the old contents. Writes append lines, and
 * Append keeps a valid index current as it goes. Erasing shifts positions, so it drops the index
 * for the next lookup to rebuild. GetText and UpdateFile turn the sections back into CR LF text.
 */
#include "base/FastIni.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/EAbort.h"
#include "base/NumberText.h"
#include "base/TextCodec.h"
#include "platform/AtomicFile.h"

namespace {

// The part of a line before its first '='; lines without '=' have no name.
bool NameOf(std::string_view line, std::string_view& name) {
  // Only the first '=' splits, so in "a=b=c" the name is "a" and the rest is the value.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  name = line.substr(0, eq);
  return true;
}

// One section: its lines in order and a lazily built index from a key to its last line.
struct TFastSection {
  std::string name;
  std::vector<std::string> lines;
  mutable std::unordered_map<std::string, size_t> nameIndex;
  mutable bool indexValid = false;

  // Later lines overwrite earlier ones in the map, so a key written twice maps to its last line
  // and reads see the newest write.
  const std::unordered_map<std::string, size_t>& Index() const {
    if (!indexValid) {
      nameIndex.clear();
      std::string_view name;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (NameOf(lines[i], name)) nameIndex[std::string(name)] = i;
      }
      indexValid = true;
    }
    return nameIndex;
  }
  // Index of the last line of key, or npos.
  size_t Find(const std::string& key) const {
    const auto& index = Index();
    auto it = index.find(key);
    return it == index.end() ? std::string::npos : it->second;
  }
  void Append(std::string line) {
    std::string_view name;
    // An index that is not valid is left alone here; the next Index call rebuilds it from all
    // lines, this one included.
    if (indexValid && NameOf(line, name)) nameIndex[std::string(name)] = lines.size();
    lines.push_back(std::move(line));
  }
};

}  // namespace

struct TFastIni::Impl {
  std::vector<TFastSection> sections;
  mutable std::unordered_map<std::string, size_t> sectionIndex;  // name -> its last section
  mutable bool sectionIndexValid = false;

  size_t Find(const std::string& name) const {
    if (!sectionIndexValid) {
      sectionIndex.clear();
      // Ascending order lets a later duplicate section overwrite an earlier one, so every lookup
      // and write goes to the last section of a name.
      for (size_t i = 0; i < sections.size(); ++i) sectionIndex[sections[i].name] = i;
      sectionIndexValid = true;
    }
    auto it = sectionIndex.find(name);
    return it == sectionIndex.end() ? std::string::npos : it->second;
  }
  size_t Add(std::string_view name) {
    sections.emplace_back();
    sections.back().name.assign(name);
    // Like Append: a valid index takes the new position, so a duplicate name now points at this
    // newest section.
    if (sectionIndexValid) sectionIndex[sections.back().name] = sections.size() - 1;
    return sections.size() - 1;
  }
  TFastSection& FindOrAdd(const std::string& name) {
    size_t i = Find(name);
    if (i == std::string::npos) i = Add(name);
    return sections[i];
  }
  void Erase(size_t i) {
    // Erasing shifts every later section down one place, which makes the stored positions stale,
    // so the index is dropped.
    sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i));
    sectionIndexValid = false;
  }

  // One line of a file or of SetStrings; current is the section lines go to (npos before the
  // first header, and under a header whose name was dropped). A name holding CR, LF or NUL is
  // dropped with what it names, and such characters elsewhere become blanks, so a save and a
  // load give this document back.
  void ParseLine(std::string_view line, size_t& current) {
    // atStart lives in Impl and every load builds a fresh Impl, so only the first line of each
    // load loses its byte-order marks.
    if (atStart) {
      atStart = false;
      line = StripLeadingMarks(line);
    }
    line = TrimText(line);
    // Blank and ';' lines are not stored, so a save does not write them back.
    if (line.empty() || line[0] == ';') return;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string_view name = TrimText(line.substr(1, line.size() - 2));
      // Lines under a dropped header see npos and are skipped below, so the whole section
      // vanishes.
      current = HoldsLineBreakOrNul(name) ? std::string::npos : Add(name);
      return;
    }
    if (current == std::string::npos) return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      sections[current].Append(MendLoaded(line));
    } else {
      const std::string_view key = TrimText(line.substr(0, eq));
      if (HoldsLineBreakOrNul(key)) return;
      std::string kv(key);
      kv.push_back('=');
      // For example, "  Gain = 1.5 " is stored as "Gain=1.5", which is why key.size() + 1 in
      // ReadString lands just past the '='.
      kv.append(MendLoaded(TrimText(line.substr(eq + 1))));
      sections[current].Append(std::move(kv));
    }
  }
  bool atStart = true;  // the next line is the document's first

  template <typename Fn>
  static void ForEachLine(std::string_view text, Fn&& fn) {
    TFastIni::ForEachLine(text, std::forward<Fn>(fn));
  }
  static void AppendLineSafe(std::string& out, std::string_view text) { TFastIni::AppendLineSafe(out, text); }
  static std::string_view StripLeadingMarks(std::string_view line) { return TFastIni::StripLeadingMarks(line); }
  static bool HoldsLineBreakOrNul(std::string_view text) { return TFastIni::HoldsLineBreakOrNul(text); }
  static std::string MendLoaded(std::string_view text) { return TFastIni::MendLoaded(text); }
};

TFastIni::TFastIni(std::string fileName) : TCustomIniFile(std::move(fileName)), impl_(std::make_unique<Impl>()) {
  LoadValues();
}

TFastIni::~TFastIni() = default;

bool TFastIni::SectionExists(const std::string& section) const {
  return impl_->Find(section) != std::string::npos;
}

std::string TFastIni::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const size_t s = impl_->Find(section);
  if (s == std::string::npos) return defaultValue;
  const TFastSection& sec = impl_->sections[s];
  const size_t i = sec.Find(key);
  if (i == std::string::npos) return defaultValue;
  // The line found has exactly key before its first '=', so the value starts at key.size() + 1.
  return sec.lines[i].substr(key.size() + 1);
}

bool TFastIni::PeekValue(const std::string& section, const std::string& key, std::string_view& value) const {
  const size_t s = impl_->Find(section);
  if (s == std::string::npos) return false;
  const TFastSection& sec = impl_->sections[s];
  const size_t i = sec.Find(key);
  if (i == std::string::npos) return false;
  // The view points into the stored string; an Append may reallocate lines and move it, so the
  // view lasts only until the document changes.
  value = std::string_view(sec.lines[i]).substr(key.size() + 1);
  return true;
}

void TFastIni::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  std::string line;
  line.reserve(key.size() + 1 + value.size());
  line.append(key).append("=").append(value);
  // There is no search for an existing line: the old line stays in the file, and the new one,
  // being last, is what reads find.
  impl_->FindOrAdd(section).Append(std::move(line));
}

void TFastIni::WriteRawString(const std::string& section, const std::string& line) {
  impl_->FindOrAdd(section).Append(line);
}

void TFastIni::ReadSection(const std::string& section, std::vector<std::string>& names) const {
  names.clear();
  const size_t s = impl_->Find(section);
  if (s == std::string::npos) return;
  std::string_view name;
  for (const std::string& line : impl_->sections[s].lines) {
    // A raw row has no name and gives an empty entry, so names stays one to one with the section's
    // lines.
    names.emplace_back(NameOf(line, name) ? name : std::string_view());
  }
}

void TFastIni::ReadSections(std::vector<std::string>& names) const {
  names.clear();
  for (const TFastSection& s : impl_->sections) names.push_back(s.name);
}

void TFastIni::ReadSectionValues(const std::string& section, std::vector<std::string>& lines) const {
  lines.clear();
  const size_t s = impl_->Find(section);
  if (s == std::string::npos) return;
  lines = impl_->sections[s].lines;
}

void TFastIni::EraseSection(const std::string& section) {
  const size_t s = impl_->Find(section);
  // Find gives the last section of the name, so only that one is erased; an earlier duplicate
  // remains and is found next.
  if (s != std::string::npos) impl_->Erase(s);
}

void TFastIni::DeleteKey(const std::string& section, const std::string& key) {
  const size_t s = impl_->Find(section);
  if (s == std::string::npos) return;
  TFastSection& sec = impl_->sections[s];
  const size_t i = sec.Find(key);
  if (i == std::string::npos) return;
  // Only the last line of the key is erased; once the index is rebuilt, an earlier line of the
  // same key, if any, is what reads find.
  sec.lines.erase(sec.lines.begin() + static_cast<std::ptrdiff_t>(i));
  sec.indexValid = false;
  // A section left without lines is removed, so a save writes no empty header.
  if (sec.lines.empty()) impl_->Erase(s);
}

void TFastIni::UpdateFile() {
  if (FileName.empty()) return;
  // With no sections the file is removed rather than written empty.
  const platform::FileResult r = impl_->sections.empty() ? platform::AtomicFile::remove(FileName)
                                                         : platform::AtomicFile::write(FileName, GetText());
  // EFileAbort keeps the FileResult, so a layer that knows the user's language can show its
  // message.
  if (!r) throw EFileAbort(r);
}

bool TFastIni::ValueExists(const std::string& section, const std::string& key) const {
  const size_t s = impl_->Find(section);
  return s != std::string::npos && impl_->sections[s].Find(key) != std::string::npos;
}

void TFastIni::AddSection(const std::string& name) { impl_->Add(name); }

void TFastIni::Clear() {
  impl_->sections.clear();
  impl_->sectionIndex.clear();
  // Dropping the index as well keeps Find from returning positions into the cleared vector.
  impl_->sectionIndexValid = false;
}

void TFastIni::GetStrings(std::vector<std::string>& lines) const {
  lines.clear();
  for (const TFastSection& s : impl_->sections) {
    lines.push_back("[" + s.name + "]");
    lines.insert(lines.end(), s.lines.begin(), s.lines.end());
    // The empty line after each section matches the blank line GetText writes after each section.
    lines.emplace_back();
  }
}

void TFastIni::SetStrings(const std::vector<std::string>& lines) {
  // Each element is taken as one line; a CR or LF inside it is not split but handled by ParseLine
  // like any other.
  auto fresh = std::make_unique<Impl>();
  size_t current = std::string::npos;
  for (const std::string& line : lines) fresh->ParseLine(line, current);
  impl_ = std::move(fresh);
}

void TFastIni::LoadValues() {
  std::error_code ec;
  // Only a status of not_found counts as missing; any other error goes on to the read, whose
  // failure throws.
  if (FileName.empty() ||
      std::filesystem::status(FileName, ec).type() == std::filesystem::file_type::not_found) {
    Clear();
    return;
  }
  std::string bytes;
  // kMaxLoadBytes caps the read, and a larger file fails like one that cannot be read.
  const platform::FileResult r = platform::AtomicFile::read(FileName, bytes, kMaxLoadBytes);
  if (!r) throw EFileAbort(r);
  LoadFromBytes(bytes);
}

void TFastIni::Rename(const std::string& fileName, bool reload) {
  // FileName is swapped first because LoadValues reads it; on a throw the old name comes back, and
  // since the contents change only after a good read, the document is as it was.
  std::string old = std::exchange(FileName, fileName);
  if (!reload) return;
  try {
    LoadValues();
  } catch (...) {
    FileName = std::move(old);
    throw;
  }
}

void TFastIni::LoadFromBytes(std::string_view bytes) {
  auto fresh = std::make_unique<Impl>();
  size_t current = std::string::npos;
  // DecodeTextFile gives UTF-8 whatever the file's encoding, so ParseLine sees only UTF-8.
  const std::string text = DecodeTextFile(bytes);
  Impl::ForEachLine(text, [&](std::string_view line) { fresh->ParseLine(line, current); });
  impl_ = std::move(fresh);
}

std::string TFastIni::GetText() const {
  std::string out;
  for (const TFastSection& s : impl_->sections) {
    out.push_back('[');
    // Names and lines pass through AppendLineSafe, so a CR or LF inside them cannot become an
    // extra line when the file is read back; a section A holding k=1 becomes "[A]\r\nk=1\r\n\r\n".
    Impl::AppendLineSafe(out, s.name);
    out.append("]\r\n");
    for (const std::string& line : s.lines) {
      Impl::AppendLineSafe(out, line);
      out.append("\r\n");
    }
    out.append("\r\n");
  }
  return out;
}
