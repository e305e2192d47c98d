/*
 * Edits an ini file's bytes while keeping byte for byte everything it does not change: the
 * encoding, byte-order mark, line breaks, comments and spacing. Split must run first. It records
 * each line's byte span and UTF-8 text and indexes sections and keys without regard to ASCII case.
 * The editing calls only record changes, per line in edits_ and per section in Added and
 * newSections_. Result then replays the file line by line, splices the edits in and encodes new
 * text into the file's own encoding; when some text cannot be encoded, it fails and produces no
 * output.
 */
#include "base/IniRewrite.h"

#include <algorithm>
#include <utility>

#include "base/AsciiCase.h"
#include "base/CustomIniFile.h"
#include "base/NumberText.h"
#include "base/TextCodec.h"

bool TIniRewrite::Split(std::string_view bytes) {
  bytes_ = bytes;
  size_t pos = 0;
  // FF FE marks UTF-16 LE and FE FF big-endian. An odd size is refused because UnitAt reads two
  // bytes at every position.
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    unit_ = 2;
    bigEndian_ = bytes[0] == '\xFE';
    pos = 2;
    if (bytes.size() % 2 != 0) return false;
  } else {
    // As the readers decode it: a UTF-8 mark makes the text UTF-8 whatever follows (bytes that
    // are none stay as they are in the lines the run leaves); without one, what is no UTF-8 as a
    // whole is Windows-1251.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
      pos = 3;
    } else {
      cp1251_ = !IsValidUtf8(bytes);
    }
  }
  // prefix_ covers the mark's bytes, which Result copies unchanged to the front of the output.
  prefix_ = pos;
  TSection* current = nullptr;
  while (pos < bytes.size()) {
    TLine line;
    line.Begin = pos;
    while (pos < bytes.size() && !IsBreak(pos)) pos += unit_;
    // End stops before the break and Next after it (CR, LF or CR LF), so Next - End is zero for a
    // last line without a break.
    line.End = pos;
    if (pos < bytes.size()) {
      const bool cr = Unit(pos) == '\r';
      pos += unit_;
      if (cr && pos < bytes.size() && Unit(pos) == '\n') pos += unit_;
    }
    line.Next = pos;
    const std::string_view content = bytes.substr(line.Begin, line.End - line.Begin);
    // Text is UTF-8 only for matching; the output is built from the bytes.
    line.Text = unit_ == 2 ? DecodeUtf16Bytes(content, bigEndian_)
                : cp1251_  ? Cp1251ToUtf8(content)
                           : std::string(content);
    const size_t i = lines_.size();
    lines_.push_back(std::move(line));

    // The readers drop every mark at the start of the first line (a tool that put its own
    // before the file's).
    const std::string_view t = TrimText(i == 0 ? TCustomIniFile::StripLeadingMarks(lines_.back().Text) : lines_.back().Text);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      const std::string_view name = TrimText(t.substr(1, t.size() - 2));
      // Repeated headers, or headers that differ only in ASCII case, share one entry; Name keeps
      // the first spelling and Last moves on to the latest header.
      current = &sections_[LowerAscii(name)];
      if (current->Name.empty()) current->Name = std::string(name);
      current->Last = i;
      continue;
    }
    // A comment after a section's last key most often stands above what follows (the next
    // section): a key added to the section goes before it.
    if (current == nullptr || t.empty() || t.front() == ';') continue;
    // Last marks the section's last header, key or raw line, and Result puts added keys after it.
    current->Last = i;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) continue;
    // Later lines overwrite earlier ones, so KeyLine holds the last line of each key.
    current->KeyLine[LowerAscii(TrimText(t.substr(0, eq)))] = i;
  }
  return true;
}

const TIniRewrite::TSection* TIniRewrite::Find(std::string_view section) const {
  const auto at = sections_.find(LowerAscii(section));
  // An entry that Set made for a section not in the file has no Last, so it counts as absent here.
  return at == sections_.end() || !at->second.Last ? nullptr : &at->second;
}

bool TIniRewrite::HasSection(std::string_view section) const { return Find(section) != nullptr; }

bool TIniRewrite::HasKey(std::string_view section, std::string_view key) const {
  const TSection* s = Find(section);
  return s != nullptr && s->KeyLine.count(LowerAscii(key)) != 0;
}

namespace {

// A value as the whole writers write it: CR, LF and NUL as blanks.
std::string LineSafe(std::string_view text) {
  std::string out;
  TCustomIniFile::AppendLineSafe(out, text);
  return out;
}

}  // namespace

void TIniRewrite::Set(const std::string& section, const std::string& key, const std::string& value) {
  const std::string folded = LowerAscii(section);
  TSection& s = sections_[folded];
  // A section first met here is new: its name is kept once and queued in newSections_, in the
  // order of first Set, to be appended at the end.
  if (!s.Last && s.Name.empty() && s.Added.empty()) {
    s.Name = LineSafe(section);
    newSections_.push_back(folded);
  }
  const auto at = s.KeyLine.find(LowerAscii(key));
  // A key the section lacks goes to Added, and Result writes it after the section's last line.
  if (at == s.KeyLine.end()) {
    s.Added.push_back(LineSafe(key) + "=" + LineSafe(value));
    return;
  }
  // An existing key changes only the value on its last line.
  SetValue(at->second, value);
}

void TIniRewrite::Remove(std::string_view section, std::string_view key) {
  const TSection* s = Find(section);
  if (s == nullptr) return;
  const auto at = s->KeyLine.find(LowerAscii(key));
  // Only the key's last line is marked as removed; earlier lines of the same key stay.
  if (at != s->KeyLine.end()) RemoveLine(at->second);
}

std::vector<TIniRewrite::TKeyLine> TIniRewrite::KeyLines(std::string_view section) const {
  std::vector<TKeyLine> out;
  const std::string folded = LowerAscii(section);
  bool inside = false;
  // Scanned afresh, so every key line under every header of that name comes back, in file order
  // and with its key as spelled.
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string_view t = TrimText(lines_[i].Text);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      inside = LowerAscii(TrimText(t.substr(1, t.size() - 2))) == folded;
      continue;
    }
    const size_t eq = t.find('=');
    if (!inside || t.empty() || t.front() == ';' || eq == std::string_view::npos) continue;
    out.push_back(TKeyLine{i, std::string(TrimText(t.substr(0, eq)))});
  }
  return out;
}

// Edits on one line combine: Key and Value replace earlier ones, while Before and After lines pile
// up in call order.
void TIniRewrite::RenameKey(size_t line, const std::string& key) { edits_[line].Key = LineSafe(key); }

void TIniRewrite::SetValue(size_t line, const std::string& value) { edits_[line].Value = LineSafe(value); }

void TIniRewrite::RemoveLine(size_t line) { edits_[line].Removed = true; }

void TIniRewrite::InsertBefore(size_t line, const std::string& key, const std::string& value) {
  edits_[line].Before.push_back(LineSafe(key) + "=" + LineSafe(value));
}

void TIniRewrite::InsertAfter(size_t line, const std::string& key, const std::string& value) {
  edits_[line].After.push_back(LineSafe(key) + "=" + LineSafe(value));
}

bool TIniRewrite::IsComment(size_t line) const {
  const std::string_view t = TrimText(lines_[line].Text);
  return !t.empty() && t.front() == ';';
}

std::optional<std::string> TIniRewrite::Edited(const TLine& line, const TEdit& edit) const {
  const std::string_view raw = bytes_.substr(line.Begin, line.Next - line.Begin);
  // An edit that holds only lines before or after leaves this line's bytes as they were.
  if (!edit.Key && !edit.Value) return std::string(raw);
  // Spliced unit by unit: '=', the blanks and the key's ASCII are one unit of the same value in
  // every encoding the file may have, so what is not changed keeps its bytes.
  const size_t end = line.End - line.Begin;
  size_t eq = 0;
  while (eq < end && UnitAt(raw, eq) != '=') eq += unit_;
  if (eq >= end) return std::string(raw);  // no key line
  size_t keyBegin = 0;
  while (keyBegin < eq && UnitAt(raw, keyBegin) <= 0x20) keyBegin += unit_;
  size_t keyEnd = eq;
  while (keyEnd > keyBegin && UnitAt(raw, keyEnd - unit_) <= 0x20) keyEnd -= unit_;
  std::string out(raw.substr(0, keyBegin));
  if (edit.Key) {
    const std::optional<std::string> key = Encode(*edit.Key);
    if (!key) return std::nullopt;
    out += *key;
  } else {
    out += raw.substr(keyBegin, keyEnd - keyBegin);
  }
  // The blanks around the value are the file's spelling too.
  size_t valueBegin = eq + unit_;
  while (valueBegin < end && UnitAt(raw, valueBegin) <= 0x20) valueBegin += unit_;
  size_t valueEnd = end;
  while (valueEnd > valueBegin && UnitAt(raw, valueEnd - unit_) <= 0x20) valueEnd -= unit_;
  // The part from keyEnd to valueBegin holds the blanks, the '=' and the blanks after it, and is
  // copied as it is.
  out += raw.substr(keyEnd, valueBegin - keyEnd);
  if (edit.Value) {
    const std::optional<std::string> value = Encode(*edit.Value);
    if (!value) return std::nullopt;
    out += *value;
  } else {
    out += raw.substr(valueBegin, valueEnd - valueBegin);
  }
  // The rest is the trailing blanks and the line break; for example, "  Gain = 1.5  \r\n" with
  // value 2 becomes "  Gain = 2  \r\n".
  out += raw.substr(valueEnd);
  return out;
}

bool TIniRewrite::Result(std::string& out) const {
  // Maps each section's last line to its section, so the section's added keys follow that line.
  std::map<size_t, const TSection*> addedAfter;
  for (const auto& [name, s] : sections_) {
    if (s.Last && !s.Added.empty()) addedAfter[*s.Last] = &s;
  }
  const std::string lineBreak = Break();
  std::string text(bytes_.substr(0, prefix_));
  const auto add = [&](std::string_view utf8) {
    const std::optional<std::string> encoded = Encode(utf8);
    if (!encoded) return false;
    text += *encoded + lineBreak;
    return true;
  };
  for (size_t i = 0; i < lines_.size(); ++i) {
    const TLine& line = lines_[i];
    const auto edit = edits_.find(i);
    if (edit == edits_.end()) {
      text += bytes_.substr(line.Begin, line.Next - line.Begin);
    } else {
      for (const std::string& before : edit->second.Before) {
        if (!add(before)) return false;
      }
      if (!edit->second.Removed) {
        const std::optional<std::string> edited = Edited(line, edit->second);
        if (!edited) return false;
        text += *edited;
        // A last line without a break gets one before lines are added after it, or the first added
        // line would join it.
        if (!edit->second.After.empty() && line.Next == line.End) text += lineBreak;
      }
      for (const std::string& after : edit->second.After) {
        if (!add(after)) return false;
      }
    }
    const auto added = addedAfter.find(i);
    if (added != addedAfter.end()) {
      if (line.Next == line.End) text += lineBreak;
      for (const std::string& a : added->second->Added) {
        if (!add(a)) return false;
      }
    }
  }
  // New sections go at the end in the order of their first Set; a missing final break is added
  // first, then a blank line when the last line holds text.
  for (const std::string& folded : newSections_) {
    const TSection& s = sections_.at(folded);
    // Apart from what goes before, as the program writes its sections.
    if (!lines_.empty()) {
      const TLine& last = lines_.back();
      if (last.Next == last.End) text += lineBreak;
      if (!TrimText(last.Text).empty()) text += lineBreak;
    }
    if (!add("[" + s.Name + "]")) return false;
    for (const std::string& a : s.Added) {
      if (!add(a)) return false;
    }
  }
  // out is set only on success, so a failed encoding returns false and leaves out untouched.
  out = std::move(text);
  return true;
}

std::optional<std::string> TIniRewrite::Encode(std::string_view utf8) const {
  // Utf8ToCp1251 gives no value for text it cannot hold, and that fails the whole result.
  if (cp1251_) return Utf8ToCp1251(utf8);
  if (unit_ == 1) return std::string(utf8);
  std::string out = EncodeUtf16LE(utf8, false);
  if (bigEndian_) {
    // The UTF-16 LE bytes are swapped pair by pair for a big-endian file.
    for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  }
  return out;
}

std::string TIniRewrite::Break() const {
  for (const TLine& line : lines_) {
    // The file's first line break is reused, so added lines match it; a file with none gets CR LF
    // in its own encoding.
    if (line.Next > line.End) return std::string(bytes_.substr(line.End, line.Next - line.End));
  }
  return *Encode("\r\n");
}

unsigned TIniRewrite::Unit(size_t pos) const { return UnitAt(bytes_, pos); }

unsigned TIniRewrite::UnitAt(std::string_view bytes, size_t pos) const {
  if (unit_ == 1) return static_cast<unsigned char>(bytes[pos]);
  const auto a = static_cast<unsigned char>(bytes[pos]), b = static_cast<unsigned char>(bytes[pos + 1]);
  // For example, the LE bytes 3D 00 give 0x003D, an '='; in a BE file the same '=' is stored as 00
  // 3D.
  return bigEndian_ ? (a << 8 | b) : (b << 8 | a);
}

bool TIniRewrite::IsBreak(size_t pos) const { return Unit(pos) == '\r' || Unit(pos) == '\n'; }
