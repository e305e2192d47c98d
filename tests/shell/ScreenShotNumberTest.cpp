/*
 * Tests how the next screenshot number is chosen. ScreenShotName builds a five-digit "scr" name,
 * ChooseScreenShotNumber picks a number from the names already taken, and TakenNames lists those
 * names in a folder. The table expects the number after the highest matching name, with capitals
 * counted. When that would pass 99998 it expects the lowest free number instead, and no number
 * once 0 to 99998 are all taken.
 */
#include "shell/ScreenShotNumber.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// Turns numbers into the names ScreenShotName gives them, so the cases can be written as numbers.
std::vector<std::string> Shots(std::initializer_list<int> numbers) {
  std::vector<std::string> names;
  for (int n : numbers)
    names.push_back(ScreenShotName(n));
  return names;
}

}  // namespace

TEST(ScreenShotNumber, NumberingTable) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::optional<int> expected;
  };
  std::vector<std::string> all;
  // Every name from 0 to 99998, for the case where no number is left.
  for (int n = 0; n <= 99998; ++n)
    all.push_back(ScreenShotName(n));
  const Case cases[] = {
      {"none", {}, 0},
      {"3 and 7", Shots({3, 7}), 8},
      {"99998 with 0 free", Shots({99998}), 0},
      {"0, 1 and 99998", Shots({0, 1, 99998}), 2},
      {"99999 present", Shots({99999, 0}), 1},
      {"all used", all, std::nullopt},
      {"letters skipped", {"scrABCDE.png", "scr00004.png"}, 5},
      {"short name skipped", {"scr1.png"}, 0},
      {"capitals counted", {"SCR00002.PNG"}, 3},
      {"other files", {"scr00009.bmp", "xscr00001.png", "scr000010.png", "$temp.png"}, 0},
      {"sign and blank", {"scr-0001.png", "scr 0001.png", "scr+0001.png"}, 0},
      {"not UTF-8", {std::string("scr\xff\xfe\x80\x81\x82.png"), "scr00006.png"}, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseScreenShotNumber(c.names), c.expected) << c.what;
}

TEST(ScreenShotNumber, NamesHaveFiveDigits) {
  EXPECT_EQ(ScreenShotName(0), "scr00000.png");
  EXPECT_EQ(ScreenShotName(42), "scr00042.png");
  EXPECT_EQ(ScreenShotName(99998), "scr99998.png");
}

TEST(ScreenShotNumber, EveryEntryTakesItsName) {
  namespace fs = std::filesystem;
  // The process id keeps the folders of parallel runs apart.
  const fs::path dir = fs::temp_directory_path() / ("tervan-shots-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "scr00001.png");
  std::ofstream(dir / "SCR00002.PNG") << "x";
  std::ofstream(dir / "scrABCDE.png") << "x";
  std::ofstream(dir / std::string("scr\xff\xfe\x80\x81\x82.png")) << "x";
  // The link points nowhere, yet its name still counts as taken; with 7 the highest, 8 is
  // expected.
  fs::create_symlink(dir / "nowhere", dir / "scr00007.png");
  const auto names = TakenNames(dir.string());
  // Five entries: the folder, the three files and the dangling link.
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(ChooseScreenShotNumber(names), 8);
  fs::remove_all(dir);
}
