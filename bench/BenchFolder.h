#pragma once
// The folders a benchmark writes into: each one new, under the system's temporary folder, with
// a random end to its name, so that runs side by side (and a folder left by a killed run) never
// meet.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace benchfolder {

// A new folder "<prefix>-XXXXXX" that only its owner may enter; the run stops when none can be
// made.
inline std::filesystem::path Make(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// A new folder, removed with all it holds when the object goes (at exit for a static one).
class TTemporary {
 public:
  explicit TTemporary(std::string_view prefix) : path_(Make(prefix)) {}
  ~TTemporary() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TTemporary(const TTemporary&) = delete;
  TTemporary& operator=(const TTemporary&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A new private data root for the program: "home", "config" and "run" below it become
// TERVAN_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR (the last its owner's alone, as a runtime
// folder must be).
inline std::filesystem::path MakeDataRoot(std::string_view prefix) {
  namespace fs = std::filesystem;
  const fs::path root = Make(prefix);
  for (const char* sub : {"home", "config", "run"}) fs::create_directories(root / sub);
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  setenv("TERVAN_HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  return root;
}

}  // namespace benchfolder
