#include "base/ProgramPaths.h"

#include "Version.h"
#include "platform/Paths.h"

// ---------------------------------------------------------------------------------------------
// Folders, files and version

std::string GetExeDirectory() {
  std::string root = platform::Paths::dataRoot();
  if (!root.empty() && root.back() != '/') root.push_back('/');
  return root;
}

std::string GetAppDirectory() { return GetExeDirectory(); }

std::string GetFixtureSimDirectory() { return GetAppDirectory() + "FixtureSim/"; }

std::string SetDefaultExtension(const std::string& path, std::string_view extension) {
  const size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name.find('.') != std::string_view::npos) return path;
  return path + std::string(extension);
}

std::string GetFixtureFilePath(const std::string& name) {
  const size_t backslash = name.rfind('\\');
  const std::string base = backslash == std::string::npos ? name : name.substr(backslash + 1);
  std::string path = SetDefaultExtension(base, ".s2p");
  if (path.find('/') == std::string::npos) path = GetFixtureSimDirectory() + path;
  return path;
}

std::string GetFileVersionText() { return TERVAN_VERSION_TEXT; }
