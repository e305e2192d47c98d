/*
 * Gives the parameter names, the export path and the number format of the Touchstone writer: the
 * path goes through SetDefaultExtension by file kind, and each number is written in fixed-width
 * exponent form.
 */
#include "model/TouchstoneFile.h"

#include <charconv>
#include <cmath>
#include "base/ProgramPaths.h"
#include "platform/Paths.h"

std::string SParameterName(int index) {
  switch (index) {
    case 0: return "S11";
    case 1: return "S21";
    case 2: return "S12";
    case 3: return "S22";
    default: return "";
  }
}

std::string TouchstoneFilePath(const std::string& name, int touchType) {
  std::string path = name;
  // Only a name with no '/' is put under the Touchstone folder; any name with a slash is used as
  // given.
  if (path.find('/') == std::string::npos) path = platform::Paths::folder("Touchstone") + "/" + path;
  return SetDefaultExtension(path, touchType == 1 ? ".s2p" : ".s1p");
}

std::string TouchstoneNumber(double value, bool signSlot) {
  // value == 0.0 is also true for -0, so the assignment drops its sign before the sign slot is
  // tested.
  if (!std::isfinite(value) || value == 0.0) value = 0.0;  // also turns -0 into +0
  char buf[40];
  // A precision of 8 after the point gives nine significant digits; the 'e' that to_chars writes
  // is made upper case below.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 8);
  std::string text;
  if (signSlot && value >= 0) text += ' ';
  for (const char* p = buf; p != res.ptr; ++p) text += *p == 'e' ? 'E' : *p;
  return text;
}
