// Messages with blanks: filled in after the translation, so the translator can move the
// blanks; failures keep their English text for automation clients and show the translated one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <system_error>

#include "base/EAbort.h"
#include "model/ITranslation.h"
#include "model/Services.h"

namespace {

// A translation that returns the rows entry for an exact English key and otherwise the English
// text unchanged; TranslateAnsi gives the same result.
class Table : public ITranslation {
 public:
  std::string Translate(const std::string& english) const override {
    const auto it = rows.find(english);
    return it != rows.end() ? it->second : english;
  }
  std::string TranslateAnsi(const std::string& english) const override { return Translate(english); }
  bool IsEnglish() const override { return false; }

  // The translated templates put their blanks in a different order ("%2" before "%1"), so a result
  // shows whether the values were filled in after the lookup.
  std::map<std::string, std::string> rows = {
      {"File not found: %1", "Файл не найден: %1"},
      {"Cannot write %1: %2", "%2: не удаётся записать %1"},
      {"no such file", "нет такого файла"},
      {"access denied", "нет доступа"},
  };
};

TEST(TranslateFormat, FillsTheBlanksInOrder) {
  const struct {
    const char* text;
    std::string filled;
  } cases[] = {
      {"File not found: %1", "File not found: a.cfg"},
      {"%2 before %1", "two before a.cfg"},
      {"%1%1", "a.cfga.cfg"},
      {"100%% of %1", "100% of a.cfg"},
      {"%3 has no value", "%3 has no value"},
      {"%0 and %x stay", "%0 and %x stay"},
      {"ends with %", "ends with %"},
      {"", ""},
  };
  // With %1 = "a.cfg" and %2 = "two": "%%" becomes one "%", while "%3", "%0", "%x" and a trailing
  // "%" stay as written.
  for (const auto& c : cases) EXPECT_EQ(FillIn(c.text, {"a.cfg", "two"}), c.filled) << c.text;
  // A value that holds a blank is not filled again.
  EXPECT_EQ(FillIn("%1 and %2", {"%2", "x"}), "%2 and x");
}

TEST(TranslateFormat, TheTranslationMovesTheBlanks) {
  Table table;
  TScopedServices services;
  // With the table as the language module, TranslateFormat looks up the English template first and
  // then fills it.
  services->LangModule = &table;
  EXPECT_EQ(TranslateFormat("File not found: %1", {"noname.cfg"}), "Файл не найден: noname.cfg");
  EXPECT_EQ(TranslateFormat("Cannot write %1: %2", {"a.png", "диск полон"}), "диск полон: не удаётся записать a.png");
  EXPECT_EQ(TranslateFormat("Not in the table: %1", {"x"}), "Not in the table: x");

  // what() keeps the English text filled with the values, and ShownMessage gives the translated
  // template with the same values; "full" has no row, so it stays English.
  const EAbort failure = AbortWith("Cannot write %1: %2", {"a.png", "full"}, 256);
  EXPECT_STREQ(failure.what(), "Cannot write a.png: full");
  EXPECT_EQ(failure.HelpContext, 256);
  EXPECT_EQ(ShownMessage(failure), "full: не удаётся записать a.png");
  EXPECT_EQ(ShownMessage(EAbort("Plain")), "Plain");
  EXPECT_EQ(ShownMessage(std::runtime_error("Other")), "Other");

  // Codes whose English wording has a row come out translated; device_or_resource_busy has none,
  // so its own message() comes back.
  EXPECT_EQ(FileErrorText(std::make_error_code(std::errc::no_such_file_or_directory)), "нет такого файла");
  EXPECT_EQ(FileErrorText(std::make_error_code(std::errc::permission_denied)), "нет доступа");
  const std::error_code other = std::make_error_code(std::errc::device_or_resource_busy);
  EXPECT_EQ(FileErrorText(other), other.message());
}

}  // namespace
