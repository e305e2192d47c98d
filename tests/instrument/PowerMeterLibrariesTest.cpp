/*
 * Checks how TPowerMeter reports a driver library it cannot load or use, with the library named
 * through settings in a private user settings folder. The fixture points XDG_CONFIG_HOME at a
 * fresh temporary directory and sets TPowerMeter::DriverSource to null, so Connect has to find its
 * drivers through the library settings; the destructor restores both and deletes the folder. Each
 * test writes a library setting, connects, and reads StatusText and LastError: the message must
 * carry the file, the setting's key and the loader's reason, and comes through the installed
 * translation when one is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "instrument/PowerMeter.h"
#include "model/ITranslation.h"
#include "model/Services.h"
#include "platform/SettingsStore.h"

namespace {

// A user settings file of our own for the test's lifetime.
struct PowerMeterLoader : ::testing::Test {
  // The folder name joins the run's random seed with the test's name, so each test of a run gets
  // its own folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("tervan-pm-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // hadXdg tells an unset variable from an empty one, so the destructor can unset it again instead
  // of leaving it set to an empty string.
  std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  bool hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
  TPowerMeter::TDriverSource savedSource = TPowerMeter::DriverSource;

  PowerMeterLoader() {
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    TPowerMeter::DriverSource = nullptr;
  }
  ~PowerMeterLoader() override {
    TPowerMeter::DriverSource = savedSource;
    if (hadXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
  }
  // Writes through the default store, which now resolves under dir because XDG_CONFIG_HOME points
  // there.
  void Set(const char* key, const std::string& value) { platform::SettingsStore().writeString(key, value); }
};

TEST_F(PowerMeterLoader, ALibraryWithoutTheSymbolsNamesTheSymbolAndTheKey) {
  // libm.so.6 loads but lacks the sensor driver's entry points, so the failure is a missing
  // symbol, not a missing file.
  Set("PowerSensorLibrary", "libm.so.6");
  TPowerMeter meter;
  EXPECT_FALSE(meter.Connect());
  EXPECT_EQ(meter.StatusText, "Not Ready");
  EXPECT_NE(meter.LastError.find("rsnrpz_init"), std::string::npos) << meter.LastError;
  EXPECT_NE(meter.LastError.find("PowerSensorLibrary"), std::string::npos) << meter.LastError;
}

TEST_F(PowerMeterLoader, MissingFolderAndTextFileFailNotReadyWithTheLoadersMessage) {
  const std::string text = (dir / "notalib.so").string();
  // Writing a settings file at that path makes an existing plain text file, which must fail to
  // load as a library.
  platform::SettingsStore(text).writeString("Language", "English");
  for (const std::string& file : {std::string("/nonexistent/libvisa-none.so"), dir.string(), text}) {
    Set("VisaLibrary", file);
    TPowerMeter meter;
    meter.SetModel(1);
    EXPECT_FALSE(meter.Connect()) << file;
    EXPECT_EQ(meter.StatusText, "Not Ready");
    EXPECT_NE(meter.LastError.find(file), std::string::npos) << meter.LastError;
    EXPECT_NE(meter.LastError.find("VisaLibrary"), std::string::npos) << meter.LastError;
    // More than 30 characters beyond the path means the loader's own reason is in the text, not
    // just the file name.
    EXPECT_GT(meter.LastError.size(), file.size() + 30) << meter.LastError;
  }
}

TEST_F(PowerMeterLoader, AnEmptyNameMeansTheDefaultLibrary) {
  Set("VisaLibrary", "");
  TPowerMeter meter;
  meter.SetModel(1);
  EXPECT_FALSE(meter.Connect());  // no VISA library is installed here
  EXPECT_NE(meter.LastError.find("libvisa.so"), std::string::npos) << meter.LastError;
}

// The reason a driver cannot be had is a text the user reads in the power meter window: it comes
// in the user's language, the library's and setting's names kept.
TEST_F(PowerMeterLoader, TheReasonComesInTheUsersLanguage) {
  // Wraps every English text in angle brackets, so translated parts show and names passed through
  // untranslated stay bare.
  struct TMarked : ITranslation {
    std::string Translate(const std::string& english) const override { return "<" + english + ">"; }
    std::string TranslateAnsi(const std::string& english) const override { return Translate(english); }
    bool IsEnglish() const override { return false; }
  } lang;
  TScopedServices services;
  services->LangModule = &lang;
  Set("PowerSensorLibrary", "libm.so.6");
  TPowerMeter meter;
  EXPECT_FALSE(meter.Connect());
  // rfind with position 0 is a prefix test: the message must start with the translated text.
  EXPECT_EQ(meter.LastError.rfind("<Symbol ", 0), 0u) << meter.LastError;
  EXPECT_NE(meter.LastError.find("libm.so.6"), std::string::npos) << meter.LastError;

  // A source that refuses without giving any text must yield the generic message, translated.
  TPowerMeter::DriverSource = [](int, TPowerMeter::TDrivers&, std::string&) { return false; };
  TPowerMeter bare;
  EXPECT_FALSE(bare.Connect());
  EXPECT_EQ(bare.LastError, "<No power meter driver>");
}

}  // namespace
