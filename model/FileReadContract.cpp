#include "model/FileReadContract.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include <algorithm>
#include <optional>

#include "base/CustomIniFile.h"
#include "base/MemIniFile.h"
#include "base/NumberText.h"
#include "base/TextCodec.h"
#include "base/TranslationKey.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"

namespace {

constexpr uint64_t kMB = 1ull << 20;

// The sizes lie far above what the program writes: a state with every window's data and
// calibration is tens of megabytes, a limit line of the most segments a few, a kit a few
// kilobytes.
const std::vector<TReadKindRule> kKinds = {
    {TReadKind::State, TranslationKey("instrument state"), 64 * kMB, true},
    {TReadKind::LimitLine, TranslationKey("limit line"), 8 * kMB, true},
    {TReadKind::RippleLine, TranslationKey("ripple limit line"), 8 * kMB, true},
    {TReadKind::SegmentTable, TranslationKey("segment table"), 16 * kMB, true},
    {TReadKind::CalKit, TranslationKey("calibration kit"), 1 * kMB, true},
    {TReadKind::CableList, TranslationKey("cable list"), 4 * kMB, true},
    {TReadKind::CalibrationText, TranslationKey("calibration text"), 8 * kMB, true},
    {TReadKind::Calibration, TranslationKey("calibration"), 8 * kMB, false},
    {TReadKind::Network, TranslationKey("network file"), platform::kMaxNamedFileBytes, false},
    {TReadKind::ReportTemplate, TranslationKey("report template"), 65 * kMB, false},
};

// Refuses a missing file, anything but a regular file, an empty one and one above the kind's
// size, by what the file system says before anything is read.
void CheckBeforeReading(const TReadKindRule& rule, const std::string& path, int code) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    throw TFileReadContract::Refusal(rule.Kind, path, TFileReadContract::LookFailure(error, path), code);
  }
  if (S_ISDIR(st.st_mode)) throw TFileReadContract::Refusal(rule.Kind, path, ReasonWith("it is a folder", {}), code);
  if (!S_ISREG(st.st_mode)) throw TFileReadContract::Refusal(rule.Kind, path, ReasonWith("it is not a regular file", {}), code);
  if (st.st_size == 0) throw TFileReadContract::Refusal(rule.Kind, path, ReasonWith("it is empty", {}), code);
  if (static_cast<uint64_t>(st.st_size) > rule.MaxBytes) {
    throw TFileReadContract::Refusal(rule.Kind, path,
                                     ReasonWith("it is larger than %1 MB",
                                                {IntToText(static_cast<long long>(rule.MaxBytes / kMB))}),
                                     code);
  }
}

TReason NotWhole() { return ReasonWith("it is cut short: its last line is not whole", {}); }

// A last line without its end may be whole, as an editor saved it, or cut where a line broke
// off: the program cannot tell, and says what it sees.
TReason NoFinalBreak() {
  return ReasonWith("its last line has no line break, which every file the program writes ends with: it may be cut short", {});
}

// UTF-16 text comes in pairs of bytes: an odd count was cut inside a character.
bool OddUtf16(std::string_view bytes) {
  const size_t n = bytes.size();
  return n >= 2 && n % 2 != 0 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

}  // namespace

const std::vector<TReadKindRule>& TFileReadContract::Kinds() { return kKinds; }

TReason TFileReadContract::LookFailure(int error) {
  if (error == ENOENT) return ReasonWith("it does not exist", {});
  if (error == ELOOP) return ReasonWith("it is a link in a loop of links, which leads to no file", {});
  // The system's words in English, the program's own on the screen.
  const std::error_code code(error, std::generic_category());
  const TReason cause{code.message(), FileErrorText(code)};
  return ReasonWith("it cannot be looked at: %1", {cause});
}

TReason TFileReadContract::LookFailure(int error, const std::string& path) {
  struct stat link {};
  if ((error == ENOENT || error == ENOTDIR) && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return ReasonWith("it is a link to \"%1\", which does not exist", {text});
  }
  return LookFailure(error);
}

const TReadKindRule& TFileReadContract::Rule(TReadKind kind) {
  const auto it = std::find_if(kKinds.begin(), kKinds.end(), [kind](const TReadKindRule& r) { return r.Kind == kind; });
  return *it;
}

namespace {

// The refusal is said in two parts: what was refused and why, and that nothing was changed,
// which a load that went on without the refused file leaves out.
constexpr const char* kRefused = TranslationKey("The %1 \"%2\" is refused: %3");
constexpr const char* kUnchanged = TranslationKey("%1; nothing was changed");

// The closing that a refusal ends with in English and in the user's language.
std::pair<std::string, std::string> Closing() {
  return {FillIn(kUnchanged, {std::string()}), TranslateFormat(kUnchanged, {std::string()})};
}

std::string WithoutEnd(const std::string& text, const std::string& end) {
  const bool ends = !end.empty() && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  return ends ? text.substr(0, text.size() - end.size()) : text;
}

}  // namespace

TReason TFileReadContract::RefusalReason(const char* kindName, const std::string& path, const TReason& why) {
  const TReason refused{FillIn(kRefused, {kindName, path, why.English}),
                        TranslateFormat(kRefused, {TranslateText(kindName), path, why.OnScreen()})};
  return TReason{FillIn(kUnchanged, {refused.English}), TranslateFormat(kUnchanged, {refused.OnScreen()})};
}

TReason TFileReadContract::RefusalReason(TReadKind kind, const std::string& path, const TReason& why) {
  return RefusalReason(Rule(kind).Name, path, why);
}

TReason TFileReadContract::LeftOut(const TReason& refusal) {
  const auto [english, shown] = Closing();
  return TReason{WithoutEnd(refusal.English, english), refusal.Shown.empty() ? std::string() : WithoutEnd(refusal.Shown, shown)};
}

TReason TFileReadContract::BinaryFormatReason(const char* format) {
  return ReasonWith("it is %1, not a text file", {TReason{format, TranslateText(format)}});
}

TReason TFileReadContract::NameRefusal(const std::string& why) {
  return ReasonWith("its name is not allowed (%1)", {TReason{why, TranslateText(why.c_str())}});
}

EAbort TFileReadContract::Refusal(TReadKind kind, const std::string& path, const TReason& why, int helpContext) {
  return EAbort(RefusalReason(kind, path, why), helpContext);
}

bool TFileReadContract::EndsWithLineBreak(std::string_view bytes) {
  const size_t n = bytes.size();
  if (OddUtf16(bytes)) return false;
  return TextEndsWithLineBreak(bytes.substr(0, 2), bytes.substr(n >= 2 ? n - 2 : 0), n);
}

void TFileReadContract::RequireEnd(TReadKind kind, const std::string& path, std::string_view bytes, int helpContext) {
  if (Rule(kind).OwnText && !EndsWithLineBreak(bytes))
    throw Refusal(kind, path, OddUtf16(bytes) ? NotWhole() : NoFinalBreak(), helpContext);
}

std::string TFileReadContract::ReadBytes(TReadKind kind, const std::string& path, int helpContext, bool laterEnd) {
  const TReadKindRule& rule = Rule(kind);
  CheckBeforeReading(rule, path, helpContext);
  std::string bytes;
  // The size again while reading: the file may grow after it was looked at.
  const platform::FileResult r = platform::AtomicFile::read(path, bytes, rule.MaxBytes);
  if (!r) throw Refusal(kind, path, FileReason(r), helpContext);
  if (!laterEnd) RequireEnd(kind, path, bytes, helpContext);
  return bytes;
}

void TFileReadContract::LoadIni(TReadKind kind, const std::string& path, TMemIniFile& ini, int helpContext) {
  const TReadKindRule& rule = Rule(kind);
  CheckBeforeReading(rule, path, helpContext);
  TMemIniFile::TFileRead read;
  try {
    read = ini.LoadFromFile(path, rule.MaxBytes);
  } catch (const std::exception& e) {
    throw Refusal(kind, path, ReasonOf(e), helpContext);
  }
  // What the file is comes before what it lacks: UTF-16 without its mark or bytes no text holds
  // would otherwise read as one cut line or as a document holding nothing.
  if (read.Utf16WithoutMark) {
    throw Refusal(kind, path, ReasonWith("it is UTF-16 text without its byte-order mark", {}), helpContext);
  }
  if (read.BinaryFormat != nullptr) throw Refusal(kind, path, BinaryFormatReason(read.BinaryFormat), helpContext);
  if (read.NotText) throw Refusal(kind, path, ReasonWith("it is not a text file", {}), helpContext);
  // UTF-16 text comes in pairs of bytes: an odd count was cut inside a character.
  if (read.Utf16 && read.Bytes % 2 != 0) throw Refusal(kind, path, NotWhole(), helpContext);
  if (rule.OwnText && !read.EndsWithLineBreak) throw Refusal(kind, path, NoFinalBreak(), helpContext);
  // A name the document cannot keep would be read as missing, and blamed as a cut.
  if (read.DroppedNameLine != 0) {
    throw Refusal(kind, path,
                  ReasonWith("line %1: the name \"%2\" holds a NUL or a line break, which no key or section name can hold",
                             {IntToText(static_cast<long long>(read.DroppedNameLine)), read.DroppedName}),
                  helpContext);
  }
}

void TFileReadContract::RequireKey(TReadKind kind, const std::string& path, const TCustomIniFile& ini,
                                   const std::string& section, const std::string& key, int helpContext) {
  if (!ini.SectionExists(section)) {
    throw Refusal(kind, path, ReasonWith("it is cut short: it holds no section \"%1\"", {section}), helpContext);
  }
  if (!ini.ValueExists(section, key)) {
    throw Refusal(kind, path, ReasonWith("it is cut short: the section \"%1\" holds no \"%2\"", {section, key}), helpContext);
  }
}

int TFileReadContract::RequireCount(TReadKind kind, const std::string& path, const TCustomIniFile& ini,
                                    const std::string& section, const std::string& countKey, int maxCount, int helpContext) {
  RequireKey(kind, path, ini, section, countKey, helpContext);
  const std::optional<long long> count = TryTextToInt(ini.ReadString(section, countKey, std::string()));
  if (!count || *count < 0 || *count > maxCount) {
    throw Refusal(kind, path,
                  ReasonWith("\"%1\" is no whole number from 0 to %2", {countKey, IntToText(static_cast<long long>(maxCount))}),
                  helpContext);
  }
  return static_cast<int>(*count);
}

std::string TFileReadContract::LastKey(const TCustomIniFile& ini, const std::string& section) {
  std::vector<std::string> names;
  ini.ReadSection(section, names);
  return names.empty() ? std::string() : names.back();
}
