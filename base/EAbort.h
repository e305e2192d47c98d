#pragma once
// The program's one exception type: a message for the user and, for the automation layer,
// the SCPI error number it reports (0 when the failure has none).
//
// what() is always English: automation clients parse it. A failure that a person may see on
// the screen can carry the same message in the user's language as well (Shown); the window
// layer shows that one.
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/FileResult.h"

// Why something was refused, in the two forms a failure carries: English for the automation
// clients and the logs, and in the user's language for the screen (Shown empty: the English one
// serves both).
struct TReason {
  std::string English;
  std::string Shown;

  bool empty() const { return English.empty(); }
  // The text a person reads on the screen.
  const std::string& OnScreen() const { return Shown.empty() ? English : Shown; }
  bool operator==(const TReason&) const = default;
};

class EAbort : public std::runtime_error {
 public:
  explicit EAbort(const std::string& message, int helpContext = 0)
      : std::runtime_error(message), HelpContext(helpContext) {}
  EAbort(const std::string& english, std::string shown, int helpContext)
      : std::runtime_error(english), HelpContext(helpContext), Shown(std::move(shown)) {}
  explicit EAbort(const TReason& reason, int helpContext = 0)
      : std::runtime_error(reason.English), HelpContext(helpContext), Shown(reason.Shown) {}

  // SCPI error number, e.g. 224 "Illegal parameter value"; 0 = none.
  int HelpContext;
  // The message in the user's language; empty when it is the English one.
  std::string Shown;
};

// The text of an exception as a person reads it: the shown text of an EAbort that has one,
// else what().
inline std::string ShownMessage(const std::exception& e) {
  if (const auto* abort = dynamic_cast<const EAbort*>(&e); abort != nullptr && !abort->Shown.empty()) {
    return abort->Shown;
  }
  return e.what();
}

// A failed file operation, thrown where the user's language is not known: it keeps the
// result, so that a layer that knows the language can show its message in it.
class EFileAbort : public EAbort {
 public:
  explicit EFileAbort(platform::FileResult result, int helpContext = 0)
      : EAbort(result.message, helpContext), Result(std::move(result)) {}
  platform::FileResult Result;
};
