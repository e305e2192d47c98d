#include "automation/ClientFiles.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/EAbort.h"
#include "base/TextCodec.h"
#include "base/ProgramPaths.h"
#include "platform/Paths.h"

namespace automation {

std::string ShownName(const std::string& name) { return ShownText(name, 200); }

namespace {

[[noreturn]] void Refuse(const std::string& name, const std::string& reason) {
  throw EAbort("File name not allowed: " + ShownName(name) + " (" + reason + ")", 200);
}

}  // namespace

std::string ClientFilePath(const std::string& name, const char* kindFolder, const char* extension) {
  // "dir/" would otherwise name the file "dir", or with the kind's extension "dir.cfg".
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) Refuse(name, "it ends in a folder separator");
  std::string reason;
  const std::string path = platform::Paths::clientPath(name, kindFolder, &reason);
  if (path.empty()) Refuse(name, reason);
  if (extension != nullptr && *extension != '\0') {
    // The folders on the way are checked; only the completed name itself may be a link.
    const std::string completed = path + extension;
    struct stat st {};
    if (::lstat(completed.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      const std::string root = platform::Paths::dataRoot();
      const std::string rel = completed.substr(root.size() + 1);
      if (platform::Paths::clientPath(rel, "", &reason).empty()) Refuse(name, reason);
    }
  }
  return path;
}

void RequireFile(const std::string& path, const std::string& name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw EAbort("File not found: " + ShownName(name), 200);
  RefuseIrregularFile(path, name);
}

void RefuseIrregularFile(const std::string& path, const std::string& name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw EAbort("Not a regular file: " + ShownName(name), 200);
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

std::string LoadPath(const std::string& name, const char* kindFolder, const char* extension) {
  const std::string path = ClientFilePath(name, kindFolder, extension);
  const std::string completed = SetDefaultExtension(path, extension);
  // A folder under the completed name, with nothing under the bare one, is what the name finds:
  // the load says it is no file rather than that there is none.
  if (completed == path) return path;
  return IsRegular(completed) || (Exists(completed) && !Exists(path)) ? completed : path;
}

}  // namespace automation
