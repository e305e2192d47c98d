#pragma once
// What a file operation gives back: success, or why it failed.
#include <string>
#include <vector>

namespace platform {

struct FileResult {
  bool ok = true;
  std::string message;  // empty when ok; English
  // The message as its English pattern with the blanks "%1", "%2", ... and their values, so
  // that a reader above can put it in the user's language. error, when not 0, is the errno
  // whose system text fills the blank after the values.
  std::string pattern;
  std::vector<std::string> values;
  int error = 0;
  explicit operator bool() const { return ok; }
};

}  // namespace platform
