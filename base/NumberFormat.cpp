#include "base/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "base/NumberText.h"

// ---------------------------------------------------------------------------------------------
// Number lists

namespace {
bool IsListSeparator(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '|':
    case ';':
    case '!':
    case ':':
      return true;
    default:
      return false;
  }
}
}  // namespace

void ParseNumberList(std::string_view text, std::vector<double>& numbers) {
  numbers.clear();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && IsListSeparator(text[i])) ++i;
    if (i >= n) break;
    const size_t start = i;
    while (i < n && !IsListSeparator(text[i])) {
      const char c = text[i];
      if (c == '\'' || c == '"') {
        const size_t close = text.find(c, i + 1);
        i = close == std::string_view::npos ? n : close + 1;
      } else {
        ++i;
      }
    }
    const std::optional<double> value = TryTextToFloat(text.substr(start, i - start));
    if (!value) return;
    numbers.push_back(*value);
  }
}

// ---------------------------------------------------------------------------------------------
// Number text

std::string FormatNumberWithUnit(int digits, std::string_view unit, double value) {
  const double magnitude = std::fabs(value);
  std::string text(1, std::signbit(value) ? '-' : ' ');
  if (std::isnan(value)) {
    text += "nan";
  } else if (std::isinf(value)) {
    text += "inf";
  } else {
    // "% .9lf": nine decimals, rounded to nearest.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, 9);
    const std::string_view fixed(buf, static_cast<size_t>(res.ptr - buf));
    // Count the integer digits of the value itself, before the nine-decimal rounding: the
    // rounding may carry into a new digit (0.9999999999 -> 1.000000000) without changing the
    // number of decimals shown.
    int integerDigits = 0;
    if (magnitude >= 1.0) {
      char whole[400];
      auto end = std::to_chars(whole, whole + sizeof whole, std::trunc(magnitude), std::chars_format::fixed, 0).ptr;
      integerDigits = static_cast<int>(end - whole);
    }
    const int decimals = static_cast<int>(std::clamp(static_cast<long long>(digits) - integerDigits, 0LL, 9LL));
    const size_t point = fixed.find('.');
    text += fixed.substr(0, decimals == 0 ? point : point + 1 + static_cast<size_t>(decimals));
  }
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

namespace {

// One section of a format-float pattern, taken apart.
struct FloatPattern {
  std::string prefix;
  std::string suffix;
  int integerPlaces = 0;  // '0' and '#' before the point
  int minIntegerDigits = 0;  // places from the first '0' before the point up to the point
  int decimalPlaces = 0;  // '0' and '#' after the point
  int minDecimals = 0;  // places up to the last '0' after the point
  bool thousands = false;
  bool hasExponent = false;
  char exponentChar = 'E';
  bool exponentAlwaysSigned = false;
  int exponentDigits = 1;
};

FloatPattern ParseFloatPattern(std::string_view s) {
  FloatPattern p;
  // The number is the first run of placeholders, points and commas, with an exponent after it;
  // literal text before it is the prefix, everything after it the suffix.
  enum { kBefore, kInside, kAfter } where = kBefore;
  bool afterPoint = false;
  int firstZeroInteger = -1;  // index among the integer places
  auto literal = [&]() -> std::string& { return where == kBefore ? p.prefix : p.suffix; };
  auto endNumber = [&]() {
    if (where == kInside) where = kAfter;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      endNumber();
      size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) close = s.size();
      literal().append(s.substr(i + 1, close - i - 1));
      i = close;
      continue;
    }
    const bool placeholder = c == '0' || c == '#';
    if (where != kAfter && (placeholder || c == '.' || c == ',') && !(c == '.' && afterPoint)) {
      where = kInside;
      if (placeholder && afterPoint) {
        ++p.decimalPlaces;
        if (c == '0') p.minDecimals = p.decimalPlaces;
      } else if (placeholder) {
        if (c == '0' && firstZeroInteger < 0) firstZeroInteger = p.integerPlaces;
        ++p.integerPlaces;
      } else if (c == '.') {
        afterPoint = true;
      } else if (!afterPoint) {
        p.thousands = true;
      }
      continue;
    }
    if (where == kInside && (c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      p.hasExponent = true;
      p.exponentChar = c;
      p.exponentAlwaysSigned = s[i + 1] == '+';
      size_t j = i + 2;
      int zeros = 0;
      for (; j < s.size() && s[j] == '0'; ++j) ++zeros;
      p.exponentDigits = std::clamp(zeros, 1, 4);
      i = j - 1;
      where = kAfter;
      continue;
    }
    endNumber();
    literal().push_back(c);
  }
  p.minIntegerDigits = firstZeroInteger < 0 ? 0 : p.integerPlaces - firstZeroInteger;
  return p;
}

// The shortest decimal digits of |value| > 0: value = 0.d1d2d3... * 10^pointPos.
void ShortestDigits(double magnitude, std::string& digits, int& pointPos) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  const std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e = s.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i) {
    if (s[i] != '.') digits.push_back(s[i]);
  }
  int exponent = 0;
  const char* first = s.data() + e + 1;
  if (*first == '+') ++first;
  std::from_chars(first, s.data() + s.size(), exponent);
  pointPos = exponent + 1;
}

// Keeps the first keep digits, rounding half away from zero; a carry out of the top adds a
// leading '1' and moves the point. keep <= 0 keeps nothing unless the rounding reaches it.
void RoundDigits(std::string& digits, int& pointPos, int keep) {
  if (keep >= static_cast<int>(digits.size())) return;
  if (keep < 0) {
    digits.clear();
    return;
  }
  const bool up = digits[static_cast<size_t>(keep)] >= '5';
  digits.resize(static_cast<size_t>(keep));
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
  if (i >= 0) {
    ++digits[static_cast<size_t>(i)];
  } else {
    digits.insert(digits.begin(), '1');
    ++pointPos;
  }
}

bool AllZero(const std::string& digits) {
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
}

std::string GroupThousands(const std::string& integer) {
  std::string out;
  const size_t n = integer.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(integer[i]);
  }
  return out;
}

// From this magnitude on, a section without an exponent writes the shortest exponent form: a
// double promises fifteen significant digits, so a longer run of integer digits would show noise.
constexpr double kExponentFormFrom = 1e15;

// Formats |value| by one pattern section; zero is set when the shown number is zero.
std::string FormatMagnitude(const FloatPattern& p, double magnitude, bool& zero) {
  std::string digits;
  int pointPos = 0;
  if (magnitude > 0) ShortestDigits(magnitude, digits, pointPos);
  if (!p.hasExponent && magnitude >= kExponentFormFrom) {
    zero = false;
    std::string out = p.prefix;
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    out += IntToText(pointPos - 1);
    out += p.suffix;
    return out;
  }
  int exponent = 0;
  const int integerDigitsWanted = std::max(1, p.integerPlaces);
  if (p.hasExponent) {
    if (!digits.empty()) {
      RoundDigits(digits, pointPos, integerDigitsWanted + p.decimalPlaces);
      exponent = pointPos - integerDigitsWanted;
      pointPos = integerDigitsWanted;
    }
  } else {
    RoundDigits(digits, pointPos, pointPos + p.decimalPlaces);
  }
  zero = AllZero(digits);
  if (zero) {
    digits.clear();
    exponent = 0;
  }
  // Integer and fraction digit strings.
  std::string integer;
  std::string fraction;
  for (int i = 0; i < static_cast<int>(digits.size()); ++i) {
    if (i < pointPos) {
      integer.push_back(digits[static_cast<size_t>(i)]);
    } else {
      if (fraction.empty() && pointPos < 0) fraction.assign(static_cast<size_t>(-pointPos), '0');
      fraction.push_back(digits[static_cast<size_t>(i)]);
    }
  }
  if (!digits.empty() && pointPos > static_cast<int>(digits.size())) {
    integer.append(static_cast<size_t>(pointPos) - digits.size(), '0');
  }
  if (static_cast<int>(fraction.size()) > p.decimalPlaces) fraction.resize(static_cast<size_t>(p.decimalPlaces));
  while (static_cast<int>(fraction.size()) > p.minDecimals && !fraction.empty() && fraction.back() == '0') {
    fraction.pop_back();
  }
  if (static_cast<int>(fraction.size()) < p.minDecimals) fraction.append(static_cast<size_t>(p.minDecimals) - fraction.size(), '0');
  const int minInteger = p.hasExponent ? std::max(p.minIntegerDigits, 1) : p.minIntegerDigits;
  if (static_cast<int>(integer.size()) < minInteger) integer.insert(0, static_cast<size_t>(minInteger) - integer.size(), '0');

  std::string out = p.prefix;
  out += p.thousands ? GroupThousands(integer) : integer;
  if (!fraction.empty()) {
    out.push_back('.');
    out += fraction;
  }
  if (p.hasExponent) {
    out.push_back(p.exponentChar);
    if (exponent < 0) {
      out.push_back('-');
    } else if (p.exponentAlwaysSigned) {
      out.push_back('+');
    }
    std::string e = IntToText(exponent < 0 ? -static_cast<long long>(exponent) : exponent);
    if (static_cast<int>(e.size()) < p.exponentDigits) e.insert(0, static_cast<size_t>(p.exponentDigits) - e.size(), '0');
    out += e;
  }
  out += p.suffix;
  return out;
}

std::vector<std::string_view> SplitSections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';' && sections.size() < 2) {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(pattern.substr(start));
  return sections;
}

}  // namespace

std::string FormatFloatWithUnit(std::string_view pattern, std::string_view unit, double value) {
  std::string text;
  if (std::isnan(value)) {
    text = "NAN";
  } else if (std::isinf(value)) {
    text = value > 0 ? "INF" : "-INF";
  } else if (pattern.empty()) {
    text = FloatToText(value);  // no pattern: the shortest text
  } else {
    const std::vector<std::string_view> sections = SplitSections(pattern);
    const bool negative = value < 0;
    bool zero = false;
    if (value == 0.0 && sections.size() >= 3 && !sections[2].empty()) {
      text = FormatMagnitude(ParseFloatPattern(sections[2]), 0.0, zero);
    } else if (negative && sections.size() >= 2 && !sections[1].empty()) {
      // The negative section writes its own sign, if any.
      text = FormatMagnitude(ParseFloatPattern(sections[1]), -value, zero);
    } else {
      text = FormatMagnitude(ParseFloatPattern(sections[0]), std::fabs(value), zero);
      if (negative && !zero) text.insert(0, 1, '-');
    }
  }
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

std::string FormatFloat(std::string_view pattern, double value) { return FormatFloatWithUnit(pattern, {}, value); }
