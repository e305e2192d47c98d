#pragma once
// The SCPI text of one line, taken apart: commands separated by ';', each a header (mnemonics
// separated by ':', '*' for a common command, '?' for a query) and parameters separated by ','.
// Nothing here knows the node table; the session binds what the parser gives.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace automation::scpi {

// SCPI's own error numbers, used by the transport and the binder.
enum : int {
  kInvalidCharacter = -101,
  kSyntaxError = -102,
  kDataTypeError = -104,
  kParameterNotAllowed = -108,
  kMissingParameter = -109,
  kUndefinedHeader = -113,
  kSettingsConflict = -221,
  kIllegalParameterValue = -224,
  kTooMuchData = -223,
  kQueueOverflow = -350,
};
const char* TransportErrorText(int number);

struct Parameter {
  enum class Kind { Data, String };  // Data: a number or character data, raw; String: quoted
  Kind Type = Kind::Data;
  std::string Text;  // a string's content, quotes removed and doubled quotes made single
};

struct Command {
  bool Common = false;    // "*IDN?"
  bool Absolute = false;  // a leading ':'
  bool Query = false;
  std::vector<std::string> Mnemonics;  // as written, suffixes still attached
  std::vector<Parameter> Params;
  int Error = 0;  // a syntax error of this command (then nothing else holds)
};

// A number parameter: decimal text with an optional exponent; inf, nan, hexadecimal, overflow
// and anything else refused (as TryTextToFloat does, with a fast path for the plain forms).
std::optional<double> NumberValue(std::string_view text);

// Valid UTF-8 without NUL.
bool IsCleanText(std::string_view line);
// Splits a line (without its LF) into commands; an empty command between ';' is left out.
std::vector<Command> ParseLine(std::string_view line);
// The line's next command from pos on, pos moved past it: false once the line has no more. The
// cost is that of the command's own text, so a long line is taken apart as it runs.
bool NextCommand(std::string_view line, size_t& pos, Command& out);

}  // namespace automation::scpi
