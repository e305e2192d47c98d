#pragma once
// Letter case of ASCII text: the keywords, section and key names and file extensions the program
// matches without regard to case. Only 'A'..'Z' and 'a'..'z' change; every other byte (digits,
// signs, each byte of a UTF-8 character) stays as it is, whatever the locale.
#include <string>
#include <string_view>

constexpr char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

inline std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAsciiChar(c);
  return out;
}

constexpr bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  }
  return true;
}

constexpr bool StartsWithAsciiNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool EndsWithAsciiNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsAsciiNoCase(text.substr(text.size() - suffix.size()), suffix);
}
