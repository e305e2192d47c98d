/*
 * Converts text between UTF-8, UTF-16 and Windows-1251, and judges raw file bytes: their encoding,
 * whether they look like text or a known binary format, and whether they end with a line break.
 * Decoding runs through DecodeUtf8At, which turns each bad byte into U+FFFD and moves on by one
 * byte, so the converters keep going on broken input. DecodeTextFile picks a decoder from a
 * byte-order mark and otherwise falls back from UTF-8 to Windows-1251. EscapeToUtf8Line and
 * ShownText prepare text for a single line of output.
 */
#include "base/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/TranslationKey.h"

namespace {

// U+FFFD, the Unicode replacement character, stands for each byte or unit that cannot be decoded.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at bytes[i]; advances i. Returns kReplacement (advancing one byte)
// on any invalid sequence. valid is cleared on error.
char32_t DecodeUtf8At(std::string_view bytes, size_t& i, bool& valid) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // The lead byte gives the sequence length and the smallest code point that length may carry:
  // 0xC3 starts two bytes and contributes five payload bits.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    valid = false;
    ++i;
    return kReplacement;
  }
  // A sequence cut off by the end of the text is invalid; only its lead byte is consumed, so the
  // bytes after it are judged on their own.
  if (i + len > bytes.size()) {
    valid = false;
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) {
      valid = false;
      ++i;
      return kReplacement;
    }
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past U+10FFFF, and UTF-16
  // surrogates written as UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    valid = false;
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Writes the shortest UTF-8 form of cp: 0xE9 becomes C3 A9, and U+2028 becomes E2 80 A8.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Windows-1251, bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

}  // namespace

// Stops at the first invalid sequence; an empty text counts as valid.
bool IsValidUtf8(std::string_view bytes) {
  bool valid = true;
  size_t i = 0;
  while (i < bytes.size() && valid) DecodeUtf8At(bytes, i, valid);
  return valid;
}

namespace {

// Whether every byte lies in 0x20..0x7E, eight at a time: a byte at or above 0x80 sets its own top
// bit, one below 0x20 sets it in the difference, DEL (0x7F) in the sum with one (a borrow or a
// carry it passes on only adds to a byte already found).
bool PlainAscii(std::string_view bytes) {
  constexpr uint64_t kSpaces = 0x2020202020202020ull;
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kTops = 0x8080808080808080ull;
  size_t i = 0;
  uint64_t found = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    // Worked: a byte 0x1F minus 0x20 wraps to 0xFF, and a byte 0x7F plus one gives 0x80; either
    // one leaves its top bit in found.
    found |= (w - kSpaces) | w | (w + kOnes);
  }
  // The last bytes that do not fill a word of eight are checked one at a time.
  for (; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20 || b >= 0x7F) return false;
  }
  return (found & kTops) == 0;
}

// A character a line splitter may split a line at, beyond the C0 controls and DEL: the C1
// controls (NEL among them) and the line and paragraph separators.
bool SplitsLines(char32_t cp) { return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029; }

}  // namespace

void EscapeToUtf8Line(std::string& text) {
  // Text made only of printable ASCII returns without copying.
  if (PlainAscii(text)) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 16);
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // A valid sequence stays, unless it is a character that splits lines: then each of its
    // bytes is written out as an invalid byte is, so that every escape stands for one byte.
    size_t end = i + 1;
    if (b >= 0x80) {
      bool valid = true;
      size_t next = i;
      const char32_t cp = DecodeUtf8At(text, next, valid);
      if (valid && !SplitsLines(cp)) {
        out.append(text, i, next - i);
        i = next;
        continue;
      }
      // For a line-splitting character, end covers its whole sequence; for an invalid byte, end
      // stays one past it, so the next byte gets its own try: U+2028 is written \xE2\x80\xA8.
      if (valid) end = next;
    }
    // Control bytes below 0x20 and DEL also reach this loop and become one escape each, so a tab
    // is written \x09.
    for (; i < end; ++i) {
      const auto e = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out.push_back(kHex[e >> 4]);
      out.push_back(kHex[e & 15]);
    }
  }
  text = std::move(out);
}

// Invalid bytes become U+FFFD, and code points above U+FFFF become a surrogate pair: U+1F600 gives
// D83D DE00.
std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  bool valid = true;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = DecodeUtf8At(utf8, i, valid);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A high surrogate is joined with a low one that follows it; a lone surrogate of either kind
    // becomes U+FFFD, so AppendUtf8 never receives a surrogate.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      } else {
        c = kReplacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Bytes below 0x80 are the same in both encodings; each other byte is looked up in the table, so
// every input byte yields one character.
std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      AppendUtf8(out, kCp1251High[b - 0x80]);
    }
  }
  return out;
}

std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char16_t u : Utf8ToUtf16(utf8)) {
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    // U+FFFD is turned away before the linear search, so a replacement character never maps back
    // to a byte of the table.
    const auto at = u == 0xFFFD ? kCp1251High.end() : std::find(kCp1251High.begin(), kCp1251High.end(), u);
    // Any character outside Windows-1251 makes the whole conversion give no value, rather than
    // being replaced.
    if (at == kCp1251High.end()) return std::nullopt;
    out.push_back(static_cast<char>(0x80 + (at - kCp1251High.begin())));
  }
  return out;
}

std::string Decode8Bit(std::string_view bytes) {
  // Bytes that form valid UTF-8 are taken as they are; anything else is read as Windows-1251,
  // which decodes every byte.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1251ToUtf8(bytes);
}

std::string DecodeUtf16Bytes(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  // An odd trailing byte is dropped.
  units.resize(bytes.size() / 2);
  for (size_t k = 0; k < units.size(); ++k) {
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    units[k] = bigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
  }
  return Utf16ToUtf8(units);
}

std::string DecodeTextFile(std::string_view bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    std::string_view rest = bytes.substr(3);
    // After a UTF-8 mark, invalid text is repaired by a round trip through UTF-16, which turns
    // each bad byte into U+FFFD.
    return IsValidUtf8(rest) ? std::string(rest) : Utf16ToUtf8(Utf8ToUtf16(rest));
  }
  if (bytes.size() >= 2) {
    const auto a = static_cast<unsigned char>(bytes[0]);
    const auto b = static_cast<unsigned char>(bytes[1]);
    // FF FE marks little-endian and FE FF big-endian; the mark itself is not decoded.
    if (a == 0xFF && b == 0xFE) return DecodeUtf16Bytes(bytes.substr(2), false);
    if (a == 0xFE && b == 0xFF) return DecodeUtf16Bytes(bytes.substr(2), true);
  }
  return Decode8Bit(bytes);
}

// Invalid UTF-8 in the input is written as U+FFFD units; the optional mark is FF FE, the
// little-endian order of U+FEFF.
std::string EncodeUtf16LE(std::string_view utf8, bool bom) {
  std::u16string units = Utf8ToUtf16(utf8);
  std::string out;
  out.reserve(units.size() * 2 + 2);
  if (bom) {
    out.push_back(static_cast<char>(0xFF));
    out.push_back(static_cast<char>(0xFE));
  }
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::string ShownText(std::string_view text, size_t maxBytes) {
  // Cut between characters, never inside a UTF-8 sequence.
  size_t cut = std::min(text.size(), maxBytes);
  if (cut < text.size()) {
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  std::string shown(text.substr(0, cut));
  for (char& c : shown) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') {
      c = ' ';
    } else if (u < 0x20 || u == 0x7F) {
      c = '?';
    }
  }
  // The ellipsis is decided against maxBytes, not against cut, so it marks every shortened text,
  // also when the cut moved back.
  if (text.size() > maxBytes) shown += "...";
  return shown;
}

bool LooksLikeUtf16WithoutMark(std::string_view head) {
  // The first bytes decide: a file's head is what an editor would show first.
  const size_t n = std::min<size_t>(head.size(), 1024);
  // Fewer than four bytes are too few to judge and are not taken as UTF-16.
  if (n < 4) return false;
  size_t zeros[2] = {0, 0};
  for (size_t i = 0; i < n; ++i) {
    // ASCII text written as UTF-16 has a zero in every other byte: zeros at even positions point
    // to big-endian, zeros at odd positions to little-endian.
    if (head[i] == '\0') ++zeros[i % 2];
  }
  const size_t pairs = n / 2;
  // One in four characters ASCII at least; the other byte of a pair zero for at most one in sixteen.
  const auto fits = [pairs](size_t many, size_t few) { return 4 * many >= pairs && 16 * few <= pairs; };
  return fits(zeros[0], zeros[1]) || fits(zeros[1], zeros[0]);
}

const char* BinaryFormatName(std::string_view head) {
  struct TSignature {
    std::string_view Bytes;
    const char* Name;
  };
  using namespace std::string_view_literals;
  // The first signature that is a prefix of head wins; a head shorter than a signature never
  // matches it.
  static constexpr TSignature kSignatures[] = {
      {"\x89PNG\r\n\x1A\n"sv, TranslationKey("a PNG picture")},
      {"\xFF\xD8\xFF"sv, TranslationKey("a JPEG picture")},
      {"GIF87a"sv, TranslationKey("a GIF picture")},
      {"GIF89a"sv, TranslationKey("a GIF picture")},
      {"PK\x03\x04"sv, TranslationKey("a ZIP archive")},
      {"\x1F\x8B"sv, TranslationKey("a gzip archive")},
      {"%PDF-"sv, TranslationKey("a PDF document")},
  };
  for (const TSignature& s : kSignatures) {
    if (head.substr(0, s.Bytes.size()) == s.Bytes) return s.Name;
  }
  return nullptr;
}

bool HoldsNonTextBytes(std::string_view bytes) {
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Tab, LF, VT, FF and CR count as text, while every other byte below 0x20, NUL among them,
    // does not; bytes from 0x80 up are never counted, so UTF-8 and 8-bit text pass.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return true;
  }
  return false;
}

bool LooksLikeNonText(std::string_view head) {
  const std::string_view first = head.substr(0, 1024);
  size_t odd = 0;
  for (const char ch : first) {
    // Each byte is passed to HoldsNonTextBytes as a view of length one, so odd ends up as the
    // count of control bytes.
    if (HoldsNonTextBytes(std::string_view(&ch, 1))) ++odd;
  }
  // More than one such byte is needed, and more than one in 64 of the bytes looked at: 1024 bytes
  // need at least 17.
  return odd > 1 && 64 * odd > first.size();
}

bool TextEndsWithLineBreak(std::string_view first, std::string_view last, uint64_t size) {
  const auto lineBreak = [](char c) { return c == '\n' || c == '\r'; };
  const bool le = first.size() >= 2 && first[0] == '\xFF' && first[1] == '\xFE';
  const bool be = first.size() >= 2 && first[0] == '\xFE' && first[1] == '\xFF';
  // A UTF-16 file needs its mark plus at least one more unit, and last must hold a whole unit,
  // before its final unit is checked.
  if ((le || be) && (size < 4 || last.size() < 2)) return false;
  // The line break is the last code unit: its low byte comes first in little-endian and second in
  // big-endian, with the other byte zero.
  if (le) return last[1] == '\0' && lineBreak(last[0]);
  if (be) return last[0] == '\0' && lineBreak(last[1]);
  // Without a UTF-16 mark, only the last byte decides, and an empty file does not end with a line
  // break.
  return size >= 1 && !last.empty() && lineBreak(last.back());
}
