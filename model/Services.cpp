/*
 * Holds the single service registry and builds messages on top of it: each text is kept in English
 * for automation clients and, when a language module is installed, in its translation for the
 * screen. Messages use numbered blanks that FillBlanks fills, and file failures are turned into
 * readable causes. Every lookup checks for a missing service and falls back to English text or
 * default values.
 */
#include "model/Services.h"

#include "base/CustomIniFile.h"
#include "base/NumberText.h"
#include "base/TextCodec.h"
#include "model/IReferenceImpedance.h"
#include "model/ITranslation.h"
#include "platform/AtomicFile.h"
#include "platform/SettingsStore.h"

#include <vector>

TServices& Services() {
  // A function-local static is created on first use, with all pointers null until program start or
  // a test installs them.
  static TServices services;
  return services;
}

// Returns null when the row has no plan or the plan is not installed.
ISynthPlan* SynthPlanForRow(int row) {
  switch (row) {
    case 3: return Services().SynthesizerTV;
    case 4: return Services().SynthesizerTV30;
    default: return nullptr;
  }
}

double ReferenceImpedanceOhm() {
  const IReferenceImpedance* kits = Services().CalKitsModule;
  return kits ? kits->GetReferenceImpedance() : IReferenceImpedance::Default;
}

std::string TranslateText(const std::string& english) {
  const ITranslation* lang = Services().LangModule;
  return lang ? lang->Translate(english) : english;
}

namespace {

// The text with its blanks filled from count values at values.
std::string FillBlanks(std::string_view text, const std::string_view* values, size_t count) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A '%' at the very end, or one followed by something other than '%' or a digit 1 to 9 with a
    // value, is copied as it is.
    if (c == '%' && i + 1 < text.size()) {
      const char next = text[i + 1];
      // "%%" is consumed before any digit is looked at, so "%%1" gives the literal text "%1".
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      // Digits map from one: with values {"a","b"}, "%2 of %1" gives "b of a"; "%0" and a digit
      // beyond count fall through and are copied.
      const size_t index = next >= '1' && next <= '9' ? static_cast<size_t>(next - '1') : count;
      if (index < count) {
        out += values[index];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values) {
  return FillBlanks(text, values.begin(), values.size());
}

std::string TranslateFormat(const std::string& english, std::initializer_list<std::string_view> values) {
  // Translation comes before filling, so the translated text decides where each value lands.
  return FillIn(TranslateText(english), values);
}

bool HoldsLineBreak(std::string_view text) { return TCustomIniFile::HoldsLineBreakOrNul(text); }

TReason LineBreakRefusal() {
  return ReasonWith("the text holds a line break or a NUL, which no line of a file can keep", {});
}

TReason LineTextRefusal(std::string_view text, size_t maxBytes) {
  // The checks run in a fixed order and only the first failure is reported.
  if (HoldsLineBreak(text)) return LineBreakRefusal();
  // The files keep their texts as UTF-16 or UTF-8: another byte would read back as U+FFFD.
  if (!IsValidUtf8(text)) return ReasonWith("the text is not UTF-8, which the file it is kept in cannot keep as it is", {});
  // The cast to unsigned char keeps bytes of 0x80 and above, which a signed char would make
  // negative, from counting as blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  if (!text.empty() && (blank(text.front()) || blank(text.back()))) {
    return ReasonWith("the text begins or ends with a blank or a control character, which a line of a file does not keep", {});
  }
  // A maxBytes of 0 means no length limit.
  if (maxBytes != 0 && text.size() > maxBytes) {
    return ReasonWith("the text is longer than %1 bytes, which the file it is kept in does not take",
                      {IntToText(static_cast<long long>(maxBytes))});
  }
  return TReason{};
}

TReason ReasonWith(const std::string& english, std::initializer_list<TBlank> values) {
  // The views point into the TBlank strings, which live in the initializer list until this call
  // returns.
  std::vector<std::string_view> inEnglish;
  std::vector<std::string_view> shown;
  for (const TBlank& value : values) {
    inEnglish.push_back(value.English());
    shown.push_back(value.Shown());
  }
  return TReason{FillBlanks(english, inEnglish.data(), inEnglish.size()),
                 FillBlanks(TranslateText(english), shown.data(), shown.size())};
}

TReason JoinLines(const TReason& first, const TReason& second) {
  // An empty reason adds no empty line: the other one comes back unchanged.
  if (first.empty()) return second;
  if (second.empty()) return first;
  return TReason{first.English + "\n" + second.English, first.OnScreen() + "\n" + second.OnScreen()};
}

EAbort AbortWith(const std::string& english, std::initializer_list<TBlank> values, int helpContext) {
  return EAbort(ReasonWith(english, values), helpContext);
}

std::string FileErrorText(const std::error_code& error) {
  // default_error_condition maps system-specific codes to generic conditions so they can be
  // compared with std::errc; any cause not listed gets the system's own, untranslated text.
  const std::error_condition cause = error.default_error_condition();
  if (cause == std::errc::no_such_file_or_directory) return TranslateText("no such file");
  if (cause == std::errc::permission_denied || cause == std::errc::operation_not_permitted) {
    return TranslateText("access denied");
  }
  if (cause == std::errc::is_a_directory) return TranslateText("it is a folder");
  if (cause == std::errc::no_space_on_device) return TranslateText("no space left on the disk");
  if (cause == std::errc::read_only_file_system) return TranslateText("the disk is read-only");
  if (cause == std::errc::filename_too_long) return TranslateText("the name is too long");
  if (cause == std::errc::not_a_directory) return TranslateText("a part of the path is no folder");
  if (cause == std::errc::io_error) return TranslateText("the disk cannot be read or written");
  return error.message();
}

TReason ReasonOf(const std::exception& failure) {
  // A file failure with no on-screen text is rebuilt here so that its pattern is translated in the
  // user's current language.
  if (const auto* file = dynamic_cast<const EFileAbort*>(&failure); file != nullptr && file->Shown.empty()) {
    return FileReason(file->Result);
  }
  return TReason{failure.what(), ShownMessage(failure)};
}

TReason FileReason(const platform::FileResult& result) {
  // Without a pattern, only the English message is filled in and the on-screen text is left empty.
  if (result.pattern.empty()) return TReason{result.message, {}};
  std::vector<std::string_view> values(result.values.begin(), result.values.end());
  // The cause is kept in a named string that lasts until FillBlanks runs, because values only
  // holds a view of it. It is added as the last value, so after {path} the pattern's %2 gets the
  // cause.
  const std::string cause = result.error != 0 ? FileErrorText(std::error_code(result.error, std::generic_category())) : "";
  if (result.error != 0) values.push_back(cause);
  return TReason{result.message, FillBlanks(TranslateText(result.pattern), values.data(), values.size())};
}

TReason SettingsNotReadReason(const platform::SettingsStore& store) {
  // The nested file reason goes in as a TBlank, so each form receives the matching form of that
  // reason.
  return ReasonWith("The settings file \"%1\" is refused: %2; the program goes on with its default settings "
                    "and leaves the file as it is",
                    {store.path(), FileReason(store.notReadCause())});
}
