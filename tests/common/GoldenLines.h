#pragma once
// The lines of a golden file that a peer script in tests/peer/ wrote: each line's first word and
// the numbers after it. Comment lines ("#") and empty ones are passed over; a missing file or a
// word that is no number fails the test that reads it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/NumberText.h"
#include "SourceTree.h"

struct TGoldenLine {
  std::string Kind;
  std::vector<double> Numbers;
};

// name: the file's name in tests/peer/golden/.
inline std::vector<TGoldenLine> ReadGoldenLines(const std::string& name) {
  std::vector<TGoldenLine> lines;
  std::ifstream in(std::string(TERVAN_SOURCE_DIR) + "/tests/peer/golden/" + name);
  EXPECT_TRUE(in.good()) << "tests/peer/golden/" << name << " is missing";
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    TGoldenLine g;
    words >> g.Kind;
    std::string word;
    while (words >> word) {
      const auto v = TryTextToFloat(word);
      EXPECT_TRUE(v.has_value()) << line;
      g.Numbers.push_back(v.value_or(0.0));
    }
    lines.push_back(std::move(g));
  }
  return lines;
}
