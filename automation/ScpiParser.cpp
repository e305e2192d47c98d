/*
 * Breaks one line of SCPI text into commands. NextCommand scans from a position to the next ';'
 * that is outside quotes, trims that piece and hands it to ParseCommand. ParseCommand strips the
 * header's '?', '*' or ':' markers, checks each ':'-separated mnemonic, then splits the parameters
 * at ',' outside quotes and parses each with ParseParameter. ParseLine only collects NextCommand
 * results until it reports no more. A command stops at its first fault and carries that error
 * number.
 */
#include "automation/ScpiParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/NumberText.h"

namespace automation::scpi {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsMnemonicChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits at the separator outside quotes; false when a quote is left open.
bool Split(std::string_view text, char separator, std::vector<std::string_view>& parts) {
  size_t start = 0;
  size_t i = 0;
  const size_t n = text.size();
  for (;;) {
    while (i < n && text[i] != separator && text[i] != '"' && text[i] != '\'') ++i;
    if (i >= n) break;
    if (text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = ++i;
      continue;
    }
    // A quoted run; a doubled quote closes and opens again.
    const size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos) {
      // The unterminated remainder still becomes the last part, but the caller treats false as a
      // syntax error and ignores the parts.
      parts.push_back(text.substr(start));
      return false;
    }
    i = close + 1;
  }
  parts.push_back(text.substr(start));
  return true;
}

// One parameter; 0 or the error.
int ParseParameter(std::string_view text, Parameter& out) {
  text = Trim(text);
  if (text.empty()) return kMissingParameter;
  if (text.front() == '"' || text.front() == '\'') {
    const char q = text.front();
    out.Type = Parameter::Kind::String;
    size_t i = 1;
    for (;;) {
      if (i >= text.size()) return kSyntaxError;
      if (text[i] == q) {
        // A doubled quote inside the string yields one quote, so 'it''s' gives it's.
        if (i + 1 < text.size() && text[i + 1] == q) {
          out.Text += q;
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      out.Text += text[i++];
    }
    // Only blanks may follow the closing quote: "a" b is a syntax error.
    return Trim(text.substr(i)).empty() ? 0 : kSyntaxError;
  }
  // Unquoted data may hold no quote anywhere, so ab"c is refused rather than read as data.
  for (char c : text) {
    if (c == '"' || c == '\'') return kSyntaxError;
  }
  out.Type = Parameter::Kind::Data;
  out.Text = std::string(text);
  return 0;
}

Command ParseCommand(std::string_view text) {
  Command cmd;
  size_t i = 0;
  // The header ends at the first blank.
  while (i < text.size() && !IsBlank(text[i])) ++i;
  std::string_view header = text.substr(0, i);
  std::string_view rest = text.substr(i);
  // The '?' is removed before the '*' check, so *IDN? is both Common and Query with the single
  // mnemonic IDN. Only one of '*' or ':' is stripped, so :*IDN keeps its '*' and fails the
  // mnemonic check.
  if (!header.empty() && header.back() == '?') {
    cmd.Query = true;
    header.remove_suffix(1);
  }
  if (!header.empty() && header.front() == '*') {
    cmd.Common = true;
    header.remove_prefix(1);
  } else if (!header.empty() && header.front() == ':') {
    cmd.Absolute = true;
    header.remove_prefix(1);
  }
  if (header.empty()) {
    cmd.Error = kSyntaxError;
    return cmd;
  }
  size_t start = 0;
  // k runs up to header.size() inclusive so the last mnemonic is closed at the end. An empty
  // mnemonic, as in A::B or a trailing ':', is an error, and so is any ':' in a common command.
  for (size_t k = 0; k <= header.size(); ++k) {
    if (k == header.size() || header[k] == ':') {
      std::string_view m = header.substr(start, k - start);
      if (m.empty() || (cmd.Common && k != header.size())) {
        cmd.Error = kSyntaxError;
        return cmd;
      }
      cmd.Mnemonics.emplace_back(m);
      start = k + 1;
    } else if (!IsMnemonicChar(header[k])) {
      cmd.Error = kSyntaxError;
      return cmd;
    }
  }
  rest = Trim(rest);
  if (rest.empty()) return cmd;
  std::vector<std::string_view> parts;
  // Commas inside quotes are counted too, so this is only an upper bound on the part count.
  parts.reserve(static_cast<size_t>(std::count(rest.begin(), rest.end(), ',')) + 1);
  if (!Split(rest, ',', parts)) {
    cmd.Error = kSyntaxError;
    return cmd;
  }
  cmd.Params.reserve(parts.size());
  for (std::string_view p : parts) {
    Parameter param;
    if (int e = ParseParameter(p, param)) {
      cmd.Error = e;
      return cmd;
    }
    cmd.Params.push_back(std::move(param));
  }
  return cmd;
}

}  // namespace

const char* TransportErrorText(int number) {
  switch (number) {
    case kInvalidCharacter: return "Invalid character";
    case kSyntaxError: return "Syntax error";
    case kDataTypeError: return "Data type error";
    case kParameterNotAllowed: return "Parameter not allowed";
    case kMissingParameter: return "Missing parameter";
    case kUndefinedHeader: return "Undefined header";
    case kSettingsConflict: return "Settings conflict";
    case kIllegalParameterValue: return "Illegal parameter value";
    case kTooMuchData: return "Too much data";
    case kQueueOverflow: return "Queue overflow";
    default: return "Error";
  }
}

std::optional<double> NumberValue(std::string_view text) {
  // The fast path must consume the whole text and give a finite value. Anything else, such as a
  // leading '+' or 1e400 (out of range for from_chars), falls through to TryTextToFloat.
  if (!text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '.')) {
    double d = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
    if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(d)) return d;
  }
  // Everything else (a '+', underflow, refusals) the way every reader of the program does it.
  return TryTextToFloat(text);
}

bool IsCleanText(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    uint32_t cp = 0;
    // Lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 and above only
    // start values past U+10FFFF, so both fall to the final else.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Every continuation byte must exist. A lone 0xC3 at the end fails here instead of reading
    // past the end.
    if (i + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

bool NextCommand(std::string_view line, size_t& pos, Command& out) {
  const size_t n = line.size();
  while (pos < n) {
    const size_t start = pos;
    size_t i = pos;
    bool open = false;
    for (;;) {
      while (i < n && line[i] != ';' && line[i] != '"' && line[i] != '\'') ++i;
      if (i >= n || line[i] == ';') break;
      // A quoted run; a doubled quote closes and opens again.
      const size_t close = line.find(line[i], i + 1);
      if (close == std::string_view::npos) {
        open = true;
        i = n;
        break;
      }
      i = close + 1;
    }
    // pos skips the ';' that ended the command, or stops at n when the line ran out.
    pos = i < n ? i + 1 : n;
    if (open) {
      // An open quote: the commands before it stand, the one that holds it is a syntax error.
      out = Command();
      out.Error = kSyntaxError;
      return true;
    }
    const std::string_view part = Trim(line.substr(start, i - start));
    // An empty piece, as in A;;B or a trailing ';', is skipped without producing a command.
    if (part.empty()) continue;
    out = ParseCommand(part);
    return true;
  }
  return false;
}

std::vector<Command> ParseLine(std::string_view line) {
  std::vector<Command> out;
  size_t pos = 0;
  // Reusing the moved-from cmd is sound because NextCommand assigns out afresh on every true
  // return.
  Command cmd;
  while (NextCommand(line, pos, cmd)) out.push_back(std::move(cmd));
  return out;
}

}  // namespace automation::scpi
