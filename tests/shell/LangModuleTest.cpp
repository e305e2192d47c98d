// The language module: the choice of the language, the lookup, the texts made at creation and
// the private fonts.
#include "shell/LangModule.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ResourceRegistry.h"
#include "common/TestEnv.h"
#include "model/RunMode.h"
#include "model/Services.h"
#include "platform/SettingsStore.h"
#include "ui/Application.h"

namespace fs = std::filesystem;

namespace {

// A settings store as the module sees it: a value, none, or a failing read.
struct FakeStore {
  // The kind decides what the reader gives back, and a default-made store is kNone, so None()
  // needs no arguments and reports no value.
  enum Kind { kNone, kValue, kFails } kind = kNone;
  std::string value;

  // The reader holds its own copy of the store, so it still works after the FakeStore it came from
  // is gone, as with the temporaries passed to StoresSetup.
  TLangModule::TLanguageReader Reader() const {
    const FakeStore copy = *this;
    return [copy]() -> std::optional<std::string> {
      // A failing read is a thrown exception; the cases below show that a failing system read
      // stops the asking with Russian, and so does a failing user read.
      if (copy.kind == kFails) throw std::runtime_error("the store cannot be read");
      if (copy.kind == kValue) return copy.value;
      return std::nullopt;
    };
  }
};

FakeStore None() { return {}; }
FakeStore Value(const std::string& v) { return {FakeStore::kValue, v}; }
FakeStore Fails() { return {FakeStore::kFails, {}}; }

// The English switch defaults to false, so only the two stores decide unless a test passes true.
TLangModule::TSetup StoresSetup(const FakeStore& system, const FakeStore& user, bool english = false) {
  TLangModule::TSetup setup;
  setup.SystemLanguage = system.Reader();
  setup.UserLanguage = user.Reader();
  setup.English = english;
  return setup;
}

// Builds a resource as UTF-16 big-endian text with a leading FE FF mark, each code unit high byte
// first: the quote sign 0x0022 becomes 0x00 0x22 and the Cyrillic 0x0421 becomes 0x04 0x21.
std::string Utf16BeResource(const std::u16string& text) {
  std::string bytes("\xFE\xFF", 2);
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  return bytes;
}

// English comes only from a value that is exactly "EN". The system value is asked first, and any
// value there, even an empty one, keeps the user's value from counting. The switch forces English
// whatever the stores hold.
TEST(LangModule, TheSystemValueDecidesThenTheUserValueThenTheSwitch) {
  const struct {
    const char* what;
    FakeStore system;
    FakeStore user;
    bool englishSwitch;
    bool english;
  } cases[] = {
      {"system EN wins over user RU", Value("EN"), Value("RU"), false, true},
      {"system RU wins over user EN", Value("RU"), Value("EN"), false, false},
      {"no system value, user EN", None(), Value("EN"), false, true},
      {"lower case is not EN", None(), Value("en"), false, false},
      {"a trailing blank is not EN", None(), Value("EN "), false, false},
      {"a leading blank is not EN", Value(" EN"), None(), false, false},
      {"an empty value is a value", Value(""), Value("EN"), false, false},
      {"no value anywhere", None(), None(), false, false},
      {"a failing system read ends the asking", Fails(), Value("EN"), false, false},
      {"a failing user read keeps Russian", None(), Fails(), false, false},
      {"the switch alone", None(), None(), true, true},
      {"the switch wins over RU", Value("RU"), Value("RU"), true, true},
  };
  // Each case builds a fresh module, so no choice carries over from the case before.
  for (const auto& c : cases) {
    const TLangModule lang(StoresSetup(c.system, c.user, c.englishSwitch));
    EXPECT_EQ(lang.NoTranslation(), c.english) << c.what;
    EXPECT_EQ(lang.IsEnglish(), c.english) << c.what;
    // Russian loads the built-in table; English does not even read it.
    EXPECT_EQ(lang.Translate("Ok"), c.english ? "Ok" : "ОК") << c.what;
    EXPECT_EQ(lang.Keys().empty(), c.english) << c.what;
  }
}

// The table has CRLF lines of the form "key"="value", and its key "Marker Properties" appears
// twice.
TEST(LangModule, ALookupIsExactAndTheFirstDuplicateWins) {
  RegisterResourceCopy("LangModuleTest_Table",
                       Utf16BeResource(u"\"Marker Properties\"=\"Свойства маркеров\"\r\n"
                                       u"\"Scale\"=\"Масштаб\"\r\n"
                                       u"\"Marker Properties\"=\"Второе значение\"\r\n"));
  // With no store values the module is Russian, which is the only language that reads the table.
  TLangModule::TSetup setup = StoresSetup(None(), None());
  setup.TableResource = "LangModuleTest_Table";
  const TLangModule lang(std::move(setup));
  // The lookup stops at the first matching line, so the second value for this key is never
  // returned.
  EXPECT_EQ(lang.Translate("Marker Properties"), "Свойства маркеров");
  EXPECT_EQ(lang.TranslateAnsi("Marker Properties"), "Свойства маркеров");
  EXPECT_EQ(lang.Translate("Scale"), "Масштаб");
  EXPECT_EQ(lang.Translate("scale"), "scale");    // letter case counts
  EXPECT_EQ(lang.Translate("Scale "), "Scale ");  // so does a blank
  EXPECT_EQ(lang.Translate(""), "");
  EXPECT_EQ(lang.Translate("Not in the table"), "Not in the table");
  // Keys and values keep the file's lines, the second "Marker Properties" too.
  EXPECT_EQ(lang.Keys(), (std::vector<std::string>{"Marker Properties", "Scale", "Marker Properties"}));
  // Values runs in step with Keys, one entry for each line, so index 2 holds the value of the
  // second duplicate.
  EXPECT_EQ(lang.Values().size(), lang.Keys().size());
  EXPECT_EQ(lang.Values()[2], "Второе значение");
}

// A table resource that cannot be found is not an error: the language stays Russian but nothing is
// translated.
TEST(LangModule, AMissingTableLeavesEveryTextEnglish) {
  TLangModule::TSetup setup = StoresSetup(None(), None());
  setup.TableResource = "LangModuleTest_NoSuchTable";
  const TLangModule lang(std::move(setup));
  EXPECT_FALSE(lang.NoTranslation());
  EXPECT_TRUE(lang.Keys().empty());
  EXPECT_EQ(lang.Translate("Ok"), "Ok");
  // Even the texts made at creation stay English here, which ties them to the table rather than to
  // the language choice.
  EXPECT_EQ(lang.OnOffText(true), "ON");
}

TEST(LangModule, TextsMadeAtCreation) {
  const TLangModule russian(StoresSetup(None(), None()));
  EXPECT_EQ(russian.OnOffText(true), "Вкл.");
  EXPECT_EQ(russian.OnOffText(false), "Выкл.");
  EXPECT_EQ(russian.BlankText(), " ");
  EXPECT_EQ(russian.UnitTexts(), (std::array<std::string, 7>{"дБм", "дБ", "нс", "мВт", "Ом", "См", "°"}));

  const TLangModule english(StoresSetup(None(), None(), true));
  EXPECT_EQ(english.OnOffText(true), "ON");
  EXPECT_EQ(english.OnOffText(false), "OFF");
  EXPECT_EQ(english.BlankText(), " ");
  EXPECT_EQ(english.UnitTexts(), (std::array<std::string, 7>{"dBm", "dB", "ns", "mW", "Ohm", "S", "°"}));
  // This key matches the folder and file name that the settings tests write under
  // tervan/tervan.ini.
  EXPECT_EQ(TLangModule::GetRegistryKey(), "tervan");
}

TEST(LangModule, EngineCodeTranslatesThroughTheServiceRegistry) {
  TScopedServices services;
  // The pointer is cleared first, so the first call runs with no module at all and must give its
  // input back.
  services->LangModule = nullptr;
  EXPECT_EQ(TranslateText("Not Ready"), "Not Ready");  // no module installed
  {
    TLangModule lang(StoresSetup(None(), None()));
    services->LangModule = &lang;
    // The global pointer is set as well as the service slot, and both are checked once the module
    // is gone.
    LangModule = &lang;
    EXPECT_EQ(TranslateText("Not Ready"), "Не готов");
    EXPECT_FALSE(services->LangModule->IsEnglish());
  }
  // A destroyed module is reachable no more.
  EXPECT_EQ(services->LangModule, nullptr);
  // The global is cleared by the destruction too, not only the service slot.
  EXPECT_EQ(LangModule, nullptr);
  EXPECT_EQ(TranslateText("Not Ready"), "Not Ready");
}

// The program's own module reads real settings files: the system-wide one under
// $XDG_CONFIG_DIRS and the user's under $XDG_CONFIG_HOME.
class LangModuleFiles : public ::testing::Test {
 protected:
  // The old XDG_CONFIG_DIRS is kept as an optional, so TearDown can tell a variable that was unset
  // from one that was empty and restore either.
  void SetUp() override {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    savedDirs_ = dirs ? std::optional<std::string>(dirs) : std::nullopt;
    root_ = testenv::Root() / "langfiles";
    fs::remove_all(root_);
    // The "empty" folder stands for a config dir that holds no settings file.
    fs::create_directories(root_ / "empty");
    // Resets any run-mode switch, such as English, left by an earlier test, so only the files
    // decide.
    ResetRunMode();
  }
  void TearDown() override {
    if (savedDirs_) {
      setenv("XDG_CONFIG_DIRS", savedDirs_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_DIRS");
    }
    // These tests write the language into the user's real store, so the value is removed again
    // here.
    platform::SettingsStore().remove(platform::SettingsStore::kLanguage);
    ResetRunMode();
    fs::remove_all(root_);
  }
  // Writes <dir>/tervan/tervan.ini with the given text.
  void WriteSystemFile(const fs::path& dir, const std::string& text) {
    fs::create_directories(dir / "tervan");
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream(dir / "tervan" / "tervan.ini", std::ios::binary) << text;
  }

  fs::path root_;
  std::optional<std::string> savedDirs_;
};

// "second" and "third" both hold a file. The search passes the relative entry, the folder without
// a file and the empty entry between the two colons, then stops at "second". With no file anywhere
// the result is an empty string.
TEST_F(LangModuleFiles, TheSystemFileIsTheFirstUnderXdgConfigDirs) {
  WriteSystemFile(root_ / "second", "Language=EN\n");
  WriteSystemFile(root_ / "third", "Language=RU\n");
  // A relative entry is ignored even when it holds a file; folders without one are passed.
  const std::string dirs = "relative/dir:" + (root_ / "empty").string() + "::" + (root_ / "second").string() + ":" +
                           (root_ / "third").string();
  setenv("XDG_CONFIG_DIRS", dirs.c_str(), 1);
  EXPECT_EQ(TLangModule::SystemSettingsFile(), (root_ / "second" / "tervan" / "tervan.ini").string());
  setenv("XDG_CONFIG_DIRS", (root_ / "empty").c_str(), 1);
  EXPECT_EQ(TLangModule::SystemSettingsFile(), "");
}

TEST_F(LangModuleFiles, TheProgramsModuleReadsBothStores) {
  WriteSystemFile(root_ / "system", "# written by the administrator\nLanguage=EN\n");
  setenv("XDG_CONFIG_DIRS", (root_ / "system").c_str(), 1);
  ASSERT_TRUE(platform::SettingsStore().writeString(platform::SettingsStore::kLanguage, "RU").ok);
  // The system file says EN and the user store says RU; English shows the system value was asked
  // first.
  EXPECT_TRUE(TLangModule().NoTranslation());  // the system-wide value wins

  setenv("XDG_CONFIG_DIRS", (root_ / "empty").c_str(), 1);
  EXPECT_FALSE(TLangModule().NoTranslation());  // now the user's RU counts
  ASSERT_TRUE(platform::SettingsStore().writeString(platform::SettingsStore::kLanguage, "EN ").ok);
  EXPECT_FALSE(TLangModule().NoTranslation());  // the store keeps the blank: not "EN"
  ASSERT_TRUE(platform::SettingsStore().writeString(platform::SettingsStore::kLanguage, "EN").ok);
  EXPECT_TRUE(TLangModule().NoTranslation());

  ASSERT_TRUE(platform::SettingsStore().remove(platform::SettingsStore::kLanguage).ok);
  EXPECT_FALSE(TLangModule().NoTranslation());
  // Both stores are now empty, so only the English run-mode switch can make the module English.
  SetRunModeFromText("English");
  EXPECT_TRUE(TLangModule().NoTranslation());
}

// The private fonts need the application's font list, so these tests run a QApplication on
// the offscreen platform.
class LangModuleFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Application::ForTests();
    // Each test gets its own font folder, named after the test, so fonts from one test never reach
    // another.
    folder_ = testenv::Root() / "fonts" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Looks in two usual system font folders and returns an empty string when the file is in
  // neither, which lets the caller skip the test.
  static std::string SystemFont(const char* name) {
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/TTF/"}) {
      const fs::path p = fs::path(dir) / name;
      if (fs::exists(p)) return p.string();
    }
    return {};
  }
  TLangModule::TSetup FontSetup() {
    // English is chosen so no table is read; only the fonts under folder_ matter.
    TLangModule::TSetup setup = StoresSetup(None(), None(), true);
    setup.FontFolder = folder_.string();
    return setup;
  }

  fs::path folder_;
};

TEST_F(LangModuleFonts, FontsAreInstalledForTheSessionAndTheFilesStay) {
  const std::string source = SystemFont("DejaVuSans.ttf");
  if (source.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  fs::create_directories(folder_);
  // The module finds a font by its file name without the extension, so this copy is found as
  // "PelmoTahoma".
  const fs::path tahoma = folder_ / "PelmoTahoma.ttf";
  fs::copy_file(source, tahoma);
  // The size is taken now so the test can show later that the module never rewrote the user's
  // file.
  const auto sizeBefore = fs::file_size(tahoma);

  // The id is kept outside the block so the font list can be checked after the module is gone.
  int id = -1;
  {
    const TLangModule lang(FontSetup());
    ASSERT_TRUE(lang.FontId("PelmoTahoma").has_value());
    id = *lang.FontId("PelmoTahoma");
    // The family of the copied file shows that this very file was loaded.
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("DejaVu Sans")));
    // No file and no resource: nothing is installed and nothing written.
    EXPECT_FALSE(lang.FontId("PelmoLucida").has_value());
    EXPECT_FALSE(fs::exists(folder_ / "PelmoLucida.ttf"));
  }
  // The font left the application's list; the user's file is still there, unchanged.
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).isEmpty());
  ASSERT_TRUE(fs::exists(tahoma));
  EXPECT_EQ(fs::file_size(tahoma), sizeBefore);

  // The next start finds the file again.
  const TLangModule again(FontSetup());
  EXPECT_TRUE(again.FontId("PelmoTahoma").has_value());
}

TEST_F(LangModuleFonts, AMissingFontFileIsWrittenFromAResourceOfItsName) {
  const std::string source = SystemFont("DejaVuSansMono.ttf");
  if (source.empty()) GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  std::ifstream in(source, std::ios::binary);
  // The whole font file is read into a string through stream iterators and registered as a
  // resource under the font's name.
  RegisterResourceCopy("LangModuleTest_Font", std::string(std::istreambuf_iterator<char>(in), {}));

  TLangModule lang(FontSetup());  // creates the folder
  EXPECT_TRUE(fs::is_directory(folder_));
  // No file exists yet, so the module writes it from the resource of that name and then loads it.
  lang.InstallFont("LangModuleTest_Font");
  EXPECT_TRUE(fs::exists(folder_ / "LangModuleTest_Font.ttf"));
  ASSERT_TRUE(lang.FontId("LangModuleTest_Font").has_value());
  const int id = *lang.FontId("LangModuleTest_Font");
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("DejaVu Sans Mono")));
  // A second install finds the font already in the list and keeps the same id.
  lang.InstallFont("LangModuleTest_Font");  // once in the list is enough
  EXPECT_EQ(lang.FontId("LangModuleTest_Font"), id);
  // Removing takes the font out of the list only; the file that was written stays on disk.
  lang.RemoveFont("LangModuleTest_Font");
  EXPECT_FALSE(lang.FontId("LangModuleTest_Font").has_value());
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).isEmpty());
  EXPECT_TRUE(fs::exists(folder_ / "LangModuleTest_Font.ttf"));
}

TEST_F(LangModuleFonts, AFileThatIsNoFontIsLeftAlone) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "PelmoLucida.ttf", std::ios::binary) << "not a font";
  {
    // The file cannot be loaded as a font, so no id is kept, and the module does not delete it.
    const TLangModule lang(FontSetup());
    EXPECT_FALSE(lang.FontId("PelmoLucida").has_value());
  }
  EXPECT_TRUE(fs::exists(folder_ / "PelmoLucida.ttf"));
}

}  // namespace
