// Letter case of ASCII text: only the 26 letters of each case change; the bytes beside them in
// the code table ('@', '[', '`', '{'), digits and every byte of a UTF-8 character stay.
#include "base/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AsciiCase, OnlyTheLettersChange) {
  struct Case {
    std::string text, upper, lower;
  };
  const Case cases[] = {
      {"", "", ""},
      {"azAZ", "AZAZ", "azaz"},
      {"@[`{09_.-", "@[`{09_.-", "@[`{09_.-"},
      {"scr00001.PnG", "SCR00001.PNG", "scr00001.png"},
      {"\xD0\x9A\xD0\xB0\xD0\xBB k30", "\xD0\x9A\xD0\xB0\xD0\xBB K30", "\xD0\x9A\xD0\xB0\xD0\xBB k30"},  // Cyrillic
      {"\xC3\xA9\xC3\x89", "\xC3\xA9\xC3\x89", "\xC3\xA9\xC3\x89"},  // e acute, both cases: not ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UpperAscii(c.text), c.upper);
    EXPECT_EQ(LowerAscii(c.text), c.lower);
    EXPECT_TRUE(EqualsAsciiNoCase(c.upper, c.lower));
  }
}

TEST(AsciiCase, ComparesWithoutRegardToCase) {
  struct Case {
    std::string_view text, word;
    bool equal, starts, ends;
  };
  const Case cases[] = {
      {"Segm", "SEGM", true, true, true},
      {"segment", "SEGM", false, true, false},
      {"SEG", "SEGM", false, false, false},
      {"file.S1P", ".s1p", false, false, true},
      {"file.s1p.bak", ".s1p", false, false, false},
      {"", "", true, true, true},
      {"x", "", false, true, true},
      {"[", "{", false, false, false},     // 0x5B and 0x7B: 32 apart, yet no letters
      {"@bc", "`BC", false, false, false},  // 0x40 and 0x60 likewise
      {"\xD0\x9A", "\xD0\xBA", false, false, false},  // a Cyrillic letter in its two cases
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.word));
    EXPECT_EQ(EqualsAsciiNoCase(c.text, c.word), c.equal);
    EXPECT_EQ(StartsWithAsciiNoCase(c.text, c.word), c.starts);
    EXPECT_EQ(EndsWithAsciiNoCase(c.text, c.word), c.ends);
  }
}

}  // namespace
