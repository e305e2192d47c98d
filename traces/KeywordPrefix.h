#pragma once
// The keyword rule of the marker and analysis setters: a text selects a keyword when it begins
// with it, ASCII letters compared without regard to case.
#include <string_view>

#include "base/AsciiCase.h"

inline bool StartsWithKeyword(std::string_view text, std::string_view keyword) {
  return StartsWithAsciiNoCase(text, keyword);
}
