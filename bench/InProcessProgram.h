#pragma once
// The whole program started inside the benchmark's own process, as a user starts it in
// demonstration mode, for the benchmarks that time it end to end.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "BenchFolder.h"
#include "shell/ProgramStart.h"
#include "ui/Application.h"
#include "ui/QtTcp.h"

namespace benchprogram {

// Starts the program once for the run (its process named programName), without a screen, on a
// new private data root (returned), with the Qt sockets in place. At exit it is stopped as the
// program stops, before the application and the start's own statics go (registered after both
// were made, so it runs first): left running, the scanner's reading thread would go on reading
// through the demonstration back end that the start's statics delete at exit. Its data root
// goes with it.
inline const std::filesystem::path& StartOnce(const char* programName, std::string_view rootPrefix) {
  static std::filesystem::path root;
  if (!root.empty()) return root;
  root = benchfolder::MakeDataRoot(rootPrefix);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static std::string name = programName;
  static int argc = 1;
  static char* argv[] = {name.data(), nullptr};
  static ui::Application app(argc, argv);
  static const char* const args[] = {"tervan", "DemoMode", nullptr};
  TProgramStart::Start(2, args);
  std::atexit([] {
    TProgramStart::Stop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
  ui::InstallQtTcp();
  return root;
}

}  // namespace benchprogram
