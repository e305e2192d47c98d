/*
 * Derives the program's folders from the data root that platform::Paths reports, and maps fixture
 * names to files and back: GetFixtureFilePath resolves a stored name, and StoredFixtureName
 * produces one that resolves to the same file.
 */
#include "base/ProgramPaths.h"

#include <algorithm>
#include <filesystem>

#include "Version.h"
#include "platform/Paths.h"

// ---------------------------------------------------------------------------------------------
// Folders, files and version

std::string GetExeDirectory() {
  std::string root = platform::Paths::dataRoot();
  // Adding '/' only when it is missing lets callers append names directly.
  if (!root.empty() && root.back() != '/') root.push_back('/');
  return root;
}

std::string GetAppDirectory() { return GetExeDirectory(); }

std::string GetFixtureSimDirectory() { return GetAppDirectory() + "FixtureSim/"; }

bool HasExtension(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  // dot != 0 keeps ".profile" without an extension; ".." is tested on its own because its last '.'
  // is not at 0.
  return dot != std::string_view::npos && dot != 0 && fileName != "..";
}

bool TakesExtension(std::string_view fileName) {
  return !fileName.empty() && fileName != "." && fileName != ".." && !HasExtension(fileName);
}

std::string SetDefaultExtension(const std::string& path, std::string_view extension) {
  const size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!TakesExtension(name)) return path;
  return path + std::string(extension);
}

std::string GetFixtureFilePath(const std::string& name) {
  std::string base = name;
  if (name.find('\\') != std::string::npos) {
    const bool windowsRooted = (name.size() >= 2 && name[1] == ':') || name.front() == '\\';
    const bool climbs = name == ".." || name.rfind("..\\", 0) == 0 || name.find("\\..\\") != std::string::npos ||
                        name.find("/..\\") != std::string::npos || name.find("\\../") != std::string::npos;
    if (windowsRooted || climbs) {
      // The name holds a '\', so a separator is always found here: "C:\kits\a" keeps only "a".
      base = name.substr(name.find_last_of("\\/") + 1);
    } else {
      std::replace(base.begin(), base.end(), '\\', '/');
    }
  }
  std::string path = SetDefaultExtension(base, ".s2p");
  // The extension is added before the folder is chosen, so "open" becomes FixtureSim/open.s2p.
  if (path.find('/') == std::string::npos) {
    path = GetFixtureSimDirectory() + path;
  } else if (path.front() != '/') {
    path = GetAppDirectory() + path;
  }
  return path;
}

std::string StoredFixtureName(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path given(path);
  if (!given.is_absolute()) return path;
  const fs::path below = given.lexically_normal().lexically_relative(fs::path(platform::Paths::dataRoot()).lexically_normal());
  // Paths outside the root, the root itself, and paths on another root name are returned whole.
  if (below.empty() || *below.begin() == ".." || below == ".") return path;
  if (below.parent_path() == "FixtureSim") return below.filename().string();
  // A file at the root's top gets "./" so that its name keeps a '/', and GetFixtureFilePath places
  // it below the data root rather than in FixtureSim.
  return below.has_parent_path() ? below.generic_string() : "./" + below.generic_string();
}

std::string GetFileVersionText() { return TERVAN_VERSION_TEXT; }
