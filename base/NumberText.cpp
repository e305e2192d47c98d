/*
 * Converts between numbers and text without consulting a locale: shortest round-trip text, text
 * with 15 significant digits, and the text of a quotient even when that quotient overflows or
 * underflows a double. Parsing is strict and accepts ',' or '.' as the decimal point.
 * TryTextToFloat trims the text, checks its shape and builds a normalised unsigned copy for
 * from_chars. When from_chars reports a range error, DecimalMagnitude of that copy decides between
 * underflow and overflow. StrToFloatAnySeparator wraps TryTextToFloat and raises EAbort on
 * failure.
 */
#include "base/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "base/EAbort.h"

namespace {

// The power of ten of the first non-zero digit of a checked number text without sign
// ("123.4e5" -> 7, "0.00012" -> -4); the exponent saturates far beyond the double range.
long long DecimalMagnitude(std::string_view s) {
  const size_t e = s.find('e');
  const std::string_view mantissa = s.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    size_t i = e + 1;
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
    // The cap is applied at each step, so exponent * 10 stays near 1e10 and cannot overflow,
    // however many exponent digits follow.
    for (; i < s.size(); ++i) exponent = std::min(exponent * 10 + (s[i] - '0'), 1000000000LL);
    if (negativeExponent) exponent = -exponent;
  }
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return 0;  // all zeros: never out of range
  // A digit before the point counts down from the point ("123.4": 3 - 0 - 1 = 2); one after it
  // counts negative ("0.00012": first = 5, point = 1, so -4).
  const long long position = first < point ? static_cast<long long>(point - first) - 1
                                           : -static_cast<long long>(first - point);
  return position + exponent;
}

}  // namespace

std::string FloatToText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::array<char, 64> buf;
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), res.ptr);
}

std::string FloatToGeneralText(double value) {
  if (!std::isfinite(value)) return FloatToText(value);
  std::array<char, 64> buf;
  // Precision 15 in general form gives at most 15 significant digits with trailing zeros dropped,
  // switching to exponent form as printf's %g does.
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general, 15);
  return std::string(buf.data(), res.ptr);
}

namespace {

// |value| = mantissa x 10^exponent with the mantissa in [1, 10), for finite non-zero values.
void SplitDecimal(double value, double& mantissa, long long& exponent) {
  std::array<char, 64> buf;
  // Sixteen decimals after the first digit make 17 significant digits, enough for the mantissa to
  // carry the double's full precision.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::scientific, 16);
  const std::string_view s(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
  const size_t e = s.find('e');
  std::from_chars(s.data(), s.data() + e, mantissa);
  const char* first = s.data() + e + 1;
  if (*first == '+') ++first;
  int exp = 0;
  std::from_chars(first, s.data() + s.size(), exp);
  exponent = exp;
}

}  // namespace

std::string QuotientToGeneralText(double value, double unit) {
  const double quotient = value / unit;
  // A zero quotient from a non-zero value is an underflow and is not representable. Non-finite
  // inputs and a zero unit keep the plain division, so they give inf or nan text.
  const bool representable = std::isfinite(quotient) && (quotient != 0.0 || value == 0.0);
  if (representable || !std::isfinite(value) || !std::isfinite(unit) || unit == 0.0) return FloatToGeneralText(quotient);
  // Beyond a double: divide the decimal mantissas and subtract the exponents.
  double mv = 0.0, mu = 0.0;
  long long ev = 0, eu = 0;
  SplitDecimal(value, mv, ev);
  SplitDecimal(unit, mu, eu);
  const double m = mv / mu;  // in (0.1, 10)
  std::array<char, 64> buf;
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), m, std::chars_format::scientific, 14);
  std::string_view s(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
  const size_t e = s.find('e');
  int shift = 0;
  const char* first = s.data() + e + 1;
  if (*first == '+') ++first;
  // Renormalises the mantissa ratio: m = 0.5 prints as "5.00000000000000e-01", so shift is -1.
  std::from_chars(first, s.data() + s.size(), shift);
  std::string digits(s.substr(0, e));
  // Trailing zeros go, and a bare point after them: "2.50000000000000" becomes "2.5".
  if (digits.find('.') != std::string::npos) {
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  // Example: value 1e300, unit 1e-300: mv = mu = 1, m = 1, shift 0, exponent 600, giving "1e+600".
  const long long exponent = ev - eu + shift;
  std::string text = (std::signbit(value) != std::signbit(unit)) ? "-" : "";
  text += digits;
  text += exponent < 0 ? "e-" : "e+";
  const std::string magnitude = IntToText(exponent < 0 ? -exponent : exponent);
  // The exponent is padded to at least two digits, matching to_chars forms such as "e+05".
  if (magnitude.size() < 2) text += '0';
  text += magnitude;
  return text;
}

std::string IntToText(long long value) {
  std::array<char, 32> buf;
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), res.ptr);
}

std::string_view TrimText(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return text.substr(b, e - b);
}

std::optional<double> TryTextToFloat(std::string_view text) {
  text = TrimText(text);
  if (text.empty() || text.size() > 4096) return std::nullopt;
  // Copy with ',' turned into '.', checking the shape: sign, digits, point, digits, exponent.
  std::string s;
  s.reserve(text.size());
  size_t i = 0;
  bool negative = false;
  // The sign is held aside and applied after parsing, so s stays unsigned, as DecimalMagnitude
  // requires.
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  size_t mantissaDigits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      ++mantissaDigits;
      s.push_back(c);
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
      s.push_back('.');
    } else {
      break;
    }
  }
  // A sign or point with no digits is refused; ".5" is accepted.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    s.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) s.push_back(text[i++]);
    size_t expDigits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++expDigits) s.push_back(text[i]);
    if (expDigits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (res.ptr != s.data() + s.size()) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on range errors: underflow reads as zero, overflow is
    // refused. Which one it was follows from the decimal magnitude of the text.
    if (DecimalMagnitude(s) < 0) return negative ? -0.0 : 0.0;
    return std::nullopt;
  }
  if (res.ec != std::errc()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<long long> TryTextToInt(std::string_view text) {
  text = TrimText(text);
  if (text.empty()) return std::nullopt;
  size_t start = 0;
  // The '+' is skipped because from_chars does not accept a leading plus.
  if (text[0] == '+') start = 1;
  if (start == text.size()) return std::nullopt;
  long long value = 0;
  auto res = std::from_chars(text.data() + start, text.data() + text.size(), value, 10);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  // Without this check, "+-5" would read as -5, since from_chars accepts the '-'.
  if (start == 1 && text.size() > 1 && text[1] == '-') return std::nullopt;
  return value;
}

double StrToFloatAnySeparator(std::string_view text) {
  auto v = TryTextToFloat(text);
  if (!v) {
    // A message box or an SCPI error text has no use for megabytes of bad input.
    constexpr size_t kShown = 64;
    // Only the first 64 characters go into the message, followed by "..." when the text is longer.
    std::string shown(text.substr(0, kShown));
    if (text.size() > kShown) shown += "...";
    throw EAbort("'" + shown + "' is not a valid floating point value");
  }
  return *v;
}
