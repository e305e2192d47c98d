#include "base/IniRewrite.h"

#include <algorithm>
#include <utility>

#include "base/AsciiCase.h"
#include "base/NumberText.h"
#include "base/TextCodec.h"

bool TIniRewrite::Split(std::string_view bytes) {
  bytes_ = bytes;
  size_t pos = 0;
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    unit_ = 2;
    bigEndian_ = bytes[0] == '\xFE';
    pos = 2;
    if (bytes.size() % 2 != 0) return false;
  } else {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    // The readers decode what is no UTF-8 as a whole as Windows-1251, the mark included.
    cp1251_ = !IsValidUtf8(bytes);
    if (cp1251_) pos = 0;
  }
  prefix_ = pos;
  TSection* current = nullptr;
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
    const size_t i = lines_.size();
    lines_.push_back(std::move(line));

    const std::string_view t = TrimText(lines_.back().Text);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      const std::string_view name = TrimText(t.substr(1, t.size() - 2));
      current = &sections_[LowerAscii(name)];
      if (current->Name.empty()) current->Name = std::string(name);
      current->Last = i;
      continue;
    }
    if (current == nullptr || t.empty()) continue;
    current->Last = i;
    const size_t eq = t.find('=');
    if (t.front() == ';' || eq == std::string_view::npos) continue;
    current->KeyLine[LowerAscii(TrimText(t.substr(0, eq)))] = i;
  }
  return true;
}

const TIniRewrite::TSection* TIniRewrite::Find(std::string_view section) const {
  const auto at = sections_.find(LowerAscii(section));
  return at == sections_.end() || !at->second.Last ? nullptr : &at->second;
}

bool TIniRewrite::HasSection(std::string_view section) const { return Find(section) != nullptr; }

bool TIniRewrite::HasKey(std::string_view section, std::string_view key) const {
  const TSection* s = Find(section);
  return s != nullptr && s->KeyLine.count(LowerAscii(key)) != 0;
}

void TIniRewrite::Set(const std::string& section, const std::string& key, const std::string& value) {
  const std::string folded = LowerAscii(section);
  TSection& s = sections_[folded];
  if (!s.Last && s.Name.empty() && s.Added.empty()) {
    s.Name = section;
    newSections_.push_back(folded);
  }
  const auto at = s.KeyLine.find(LowerAscii(key));
  if (at == s.KeyLine.end()) {
    s.Added.push_back(key + "=" + value);
    return;
  }
  const std::string& text = lines_[at->second].Text;
  replaced_[at->second] = text.substr(0, text.find('=') + 1) + value;
}

void TIniRewrite::Remove(std::string_view section, std::string_view key) {
  const TSection* s = Find(section);
  if (s == nullptr) return;
  const auto at = s->KeyLine.find(LowerAscii(key));
  if (at != s->KeyLine.end()) replaced_[at->second] = std::nullopt;
}

bool TIniRewrite::Result(std::string& out) const {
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
    const auto change = replaced_.find(i);
    if (change == replaced_.end()) {
      text += bytes_.substr(line.Begin, line.Next - line.Begin);
    } else if (change->second) {
      const std::optional<std::string> encoded = Encode(*change->second);
      if (!encoded) return false;
      text += *encoded;
      text += bytes_.substr(line.End, line.Next - line.End);
    }
    const auto added = addedAfter.find(i);
    if (added != addedAfter.end()) {
      if (line.Next == line.End) text += lineBreak;
      for (const std::string& a : added->second->Added) {
        if (!add(a)) return false;
      }
    }
  }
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
  out = std::move(text);
  return true;
}

std::optional<std::string> TIniRewrite::Encode(std::string_view utf8) const {
  if (cp1251_) return Utf8ToCp1251(utf8);
  if (unit_ == 1) return std::string(utf8);
  std::string out = EncodeUtf16LE(utf8, false);
  if (bigEndian_) {
    for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  }
  return out;
}

std::string TIniRewrite::Break() const {
  for (const TLine& line : lines_) {
    if (line.Next > line.End) return std::string(bytes_.substr(line.End, line.Next - line.End));
  }
  return *Encode("\r\n");
}

unsigned TIniRewrite::Unit(size_t pos) const {
  if (unit_ == 1) return static_cast<unsigned char>(bytes_[pos]);
  const auto a = static_cast<unsigned char>(bytes_[pos]), b = static_cast<unsigned char>(bytes_[pos + 1]);
  return bigEndian_ ? (a << 8 | b) : (b << 8 | a);
}

bool TIniRewrite::IsBreak(size_t pos) const { return Unit(pos) == '\r' || Unit(pos) == '\n'; }
