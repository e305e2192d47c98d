#include "automation/ClientFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/EAbort.h"
#include "base/TextCodec.h"
#include "base/ProgramPaths.h"
#include "model/Services.h"
#include "platform/Paths.h"

namespace automation {

std::string ShownName(const std::string& name) { return ShownText(name, 200); }

std::string OneLine(const std::vector<std::string>& notes) {
  std::string line;
  for (const std::string& note : notes) {
    if (!line.empty()) line += "; ";
    for (char ch : note) line += ch == '\n' || ch == '\r' ? ' ' : ch;
  }
  return line;
}

std::string WithEnding(const std::string& name, std::string_view extension) {
  const size_t lastSeparator = name.find_last_of("/\\");
  const std::string_view part = std::string_view(name).substr(lastSeparator == std::string::npos ? 0 : lastSeparator + 1);
  return TakesExtension(part) ? name + std::string(extension) : name;
}

namespace {

// A name no member may use: a store says so in its own words; a load refuses it as every
// reader of a file refuses one, naming the kind it reads.
[[noreturn]] void Refuse(const TReadKind* reading, const std::string& name, const std::string& reason) {
  if (reading != nullptr) throw TFileReadContract::Refusal(*reading, ShownName(name), TFileReadContract::NameRefusal(reason), 200);
  throw EAbort("File name not allowed: " + ShownName(name) + " (" + reason + ")", 200);
}

std::string CheckedPath(const TReadKind* reading, const std::string& name, const char* kindFolder, const char* extension) {
  std::string reason;
  const std::string path = platform::Paths::clientPath(name, kindFolder, &reason);
  if (path.empty()) Refuse(reading, name, reason);
  if (extension != nullptr && *extension != '\0') {
    // The folders on the way are checked; only the completed name itself, the file the kind
    // reads or writes where the name has no extension, may be a link.
    const std::string completed = SetDefaultExtension(path, extension);
    struct stat st {};
    if (completed != path && ::lstat(completed.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      const std::string root = platform::Paths::dataRoot();
      const std::string rel = completed.substr(root.size() + 1);
      if (platform::Paths::clientPath(rel, "", &reason).empty()) Refuse(reading, name, reason);
    }
  }
  return path;
}

}  // namespace

std::string ClientFilePath(const std::string& name, const char* kindFolder, const char* extension) {
  return CheckedPath(nullptr, name, kindFolder, extension);
}

std::string ClientReadPath(TReadKind kind, const std::string& name, const char* kindFolder, const char* extension) {
  return CheckedPath(&kind, name, kindFolder, extension);
}

void RequireFile(const std::string& path, const std::string& name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw EAbort("File not found: " + ShownName(name), 200);
  if (!S_ISREG(st.st_mode)) throw EAbort("Not a regular file: " + ShownName(name), 200);
}

void RequireFile(TReadKind kind, const std::string& path, const std::string& name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw TFileReadContract::Refusal(kind, ShownName(name), TFileReadContract::LookFailure(errno), 200);
  }
  if (!S_ISREG(st.st_mode)) {
    throw TFileReadContract::Refusal(kind, ShownName(name), ReasonWith("it is not a regular file", {}), 200);
  }
}

namespace {

bool IsRegular(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string StorePath(const std::string& name, const char* kindFolder, const char* extension) {
  return SetDefaultExtension(ClientFilePath(name, kindFolder, extension), extension);
}

std::string LoadPath(TReadKind kind, const std::string& name, const char* kindFolder, const char* extension) {
  const std::string path = ClientReadPath(kind, name, kindFolder, extension);
  const std::string completed = SetDefaultExtension(path, extension);
  // A folder under the completed name, with nothing under the bare one, is what the name finds:
  // the load says it is no file rather than that there is none.
  if (completed == path) return path;
  return IsRegular(completed) || (Exists(completed) && !Exists(path)) ? completed : path;
}

}  // namespace automation
