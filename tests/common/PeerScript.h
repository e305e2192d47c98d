#pragma once
// A peer script of tests/peer (numpy, scikit-rf) asked through Debian's Python: the input is
// handed over in a file of this process's own, since tests run as processes side by side.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "SourceTree.h"

// What the script (a file name in tests/peer) printed for this input; empty when it could not run.
inline std::string AskPeerScript(const std::string& script, const std::string& input) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tervan_peer_" + std::to_string(getpid()) + "_" + script + ".txt");
  std::ofstream(file) << input;
  const std::string command =
      "/usr/bin/python3 '" TERVAN_SOURCE_DIR "/tests/peer/" + script + "' < '" + file.string() + "'";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return output;
}
