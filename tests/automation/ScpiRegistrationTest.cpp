/*
 * Tests how command-line switches reach `AutomationStartup` and what it does to a `SettingsStore`
 * file. Registration writes the ProgID, description, command, version and port keys, and
 * unregistration removes them while keeping the user's other lines. The startup returns 0 when a
 * switch was handled, 1 when the store cannot be written, and `std::nullopt` when the program is
 * to start normally. `/Automation` sets `TAutomationServer::AutomationSwitch` and
 * `AutomationShutdown` clears it, so the tests call shutdown after each such start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "automation/AutomationCore.h"
#include "automation/AutomationStart.h"
#include "common/TestEnv.h"
#include "model/Services.h"
#include "platform/SettingsStore.h"
#include "shell/LangModule.h"
#include "shell/MainFrm.h"
#include "ui/Application.h"

using namespace automation;
using platform::SettingsStore;

namespace {

class ScpiRegistration : public ::testing::Test {
 protected:
  // Each test builds its files under `testenv::Root()` through `Path`, after the application is
  // set up for tests.
  void SetUp() override { ui::Application::ForTests(); }
  std::string Path(const char* name) { return (testenv::Root() / name).string(); }
};

TEST_F(ScpiRegistration, SwitchesAreWholeArgumentsAfterSlashOrDashInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    bool reg, unreg, automation;
  };
  // A switch counts only as a whole argument with one leading '/' or '-', in any case: the bare
  // words, the longer "/REGSERVERX", "x/AUTOMATION" and "//AUTOMATION" all give false. Register
  // and unregister can both be set by one call.
  const Case cases[] = {
      {{"/RegServer"}, true, false, false},
      {{"-REGSERVER"}, true, false, false},
      {{"/regserver", "/unregserver"}, true, true, false},
      {{"-UnRegServer"}, false, true, false},
      {{"/Automation", "DemoMode"}, false, false, true},
      {{"-automation"}, false, false, true},
      {{"REGSERVER", "AUTOMATION"}, false, false, false},
      {{"/REGSERVERX", "x/AUTOMATION", "//AUTOMATION"}, false, false, false},
  };
  for (const Case& c : cases) {
    const TAutomationSwitches s = ParseAutomationSwitches(c.args);
    // The first argument names the failing case in the message.
    EXPECT_EQ(s.Register, c.reg) << c.args[0];
    EXPECT_EQ(s.Unregister, c.unreg) << c.args[0];
    EXPECT_EQ(s.Automation, c.automation) << c.args[0];
  }
}

TEST_F(ScpiRegistration, RegistrationWritesTheKeysAndUnregistrationRemovesThem) {
  SettingsStore store(Path("reg.ini"));
  ASSERT_TRUE(store.writeString(SettingsStore::kLanguage, "RU"));
  // With both switches in one call, the registration keys are still expected in the file
  // afterwards.
  EXPECT_EQ(AutomationStartup({"/regserver", "-UNREGSERVER"}, store), 0) << "registration goes first";
  SettingsStore read(Path("reg.ini"));
  EXPECT_EQ(read.readString(SettingsStore::kAutomationProgID), "K30.Application");
  EXPECT_EQ(read.readString(SettingsStore::kAutomationDescription), "K30 Object");
  const std::string command = read.readString(SettingsStore::kAutomationCommand);
  EXPECT_EQ(command.substr(0, 1), "/") << "an absolute path";
  // " /Automation" is 12 characters (a space plus 11), so the command must end with exactly that
  // switch.
  EXPECT_EQ(command.substr(command.size() - 12), " /Automation");
  EXPECT_EQ(read.readString(SettingsStore::kAutomationVersion), "1.0");
  // With no port set before, registration writes 5025.
  EXPECT_EQ(read.readInteger(SettingsStore::kScpiPort, -1), 5025);
  EXPECT_FALSE(read.contains(SettingsStore::kScpiAddress)) << "never an address";

  // A port of the user's own stays.
  ASSERT_TRUE(store.writeInteger(SettingsStore::kScpiPort, 6000));
  // A port already in the file (6000) is kept by a later registration.
  EXPECT_EQ(AutomationStartup({"-RegServer"}, store), 0);
  EXPECT_EQ(SettingsStore(Path("reg.ini")).readInteger(SettingsStore::kScpiPort, -1), 6000);

  EXPECT_EQ(AutomationStartup({"/UnRegServer"}, store), 0);
  SettingsStore after(Path("reg.ini"));
  // Only the four registration keys are checked as gone; the port key is not in this list.
  for (const char* key : {SettingsStore::kAutomationProgID, SettingsStore::kAutomationDescription,
                          SettingsStore::kAutomationCommand, SettingsStore::kAutomationVersion}) {
    EXPECT_FALSE(after.contains(key)) << key;
  }
  EXPECT_EQ(after.readString(SettingsStore::kLanguage), "RU") << "the user's other settings stay";
}

// Registering and unregistering again gives the user's settings file back as it was: every
// line of theirs byte for byte, each ending in its own line break; a last line that had none
// gets one, as the file is written whole. A file without the server's keys is not written.
TEST_F(ScpiRegistration, UnregistrationGivesTheSettingsFileBackWhole) {
  struct Case {
    const char* what;
    std::string before;
    bool registerFirst;
    std::string after;
  };
  // The "older registration" case has no registration first, yet its `AutomationVersion` line is
  // removed and the last line gains a break. The "nothing to remove" case expects the file
  // untouched, missing break included.
  const std::vector<Case> cases = {
      {"LF lines", "Language=RU\n# my note\nScpiPort=0\n", true, "Language=RU\n# my note\nScpiPort=0\n"},
      {"CR LF lines", "Language=RU\r\n; note\r\n\r\nScpiPort=0\r\n", true, "Language=RU\r\n; note\r\n\r\nScpiPort=0\r\n"},
      {"no last line break", "Language=RU\nScpiPort=0", true, "Language=RU\nScpiPort=0\n"},
      {"an older registration, last line without break", "Language=RU\nAutomationVersion=0.9\n# end", false,
       "Language=RU\n# end\n"},
      {"nothing to remove", "Language=RU\n# no break", false, "Language=RU\n# no break"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("unreg.ini");
    // The temporary stream is flushed and closed at the end of this statement, before the store
    // opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
    SettingsStore store(path);
    if (c.registerFirst) {
      ASSERT_EQ(AutomationStartup({"/RegServer"}, store), 0);
    }
    ASSERT_EQ(AutomationStartup({"/UnregServer"}, store), 0);
    std::ifstream in(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(ScpiRegistration, AFailingStoreEndsWithExitCodeOne) {
  // The store's folder is a file: nothing can be written there.
  std::ofstream(Path("blocker")) << "x";
  // The store's folder is a regular file, so no write can succeed and the startup returns 1.
  SettingsStore store((testenv::Root() / "blocker" / "tervan.ini").string());
  EXPECT_EQ(AutomationStartup({"/REGSERVER"}, store), 1);
}

TEST_F(ScpiRegistration, TheBareWordStartsNormallyWithoutTheKeys) {
  SettingsStore store(Path("bare.ini"));
  ASSERT_TRUE(store.writeInteger(SettingsStore::kScpiPort, 0));
  // Without '/' or '-' neither word is a switch: the startup goes on normally and writes no keys.
  EXPECT_EQ(AutomationStartup({"REGSERVER", "UNREGSERVER"}, store), std::nullopt);
  EXPECT_FALSE(SettingsStore(Path("bare.ini")).contains(SettingsStore::kAutomationProgID));
  EXPECT_FALSE(TAutomationServer::AutomationSwitch);
  AutomationShutdown();
  EXPECT_EQ(AutomationStartup({"/AUTOMATION"}, store), std::nullopt);
  EXPECT_TRUE(TAutomationServer::AutomationSwitch);
  AutomationShutdown();
  EXPECT_FALSE(TAutomationServer::AutomationSwitch);
}

}  // namespace

namespace {

// A settings file that is there but cannot be read is said at the start in the user's language,
// the cause included, and names the file.
TEST_F(ScpiRegistration, ASettingsFileNotReadIsSaidInRussian) {
  const std::filesystem::path file = testenv::Root() / "unread.ini";
  // A folder in the file's place makes `loaded()` false.
  std::filesystem::create_directories(file);  // a folder in the file's place
  SettingsStore store(file.string());
  ASSERT_FALSE(store.loaded());
  TLangModule russian;
  // The Russian module is installed for the startup's message; the previous one is restored below.
  ITranslation* kept = std::exchange(Services().LangModule, &russian);
  (void)AutomationStartup({"DemoMode"}, store);
  AutomationShutdown();
  ASSERT_TRUE(TMainFrm::SettingsNotRead);
  const std::string said = TMainFrm::SettingsNotRead();
  Services().LangModule = kept;
  // Cleared so that later tests do not see this message.
  TMainFrm::SettingsNotRead = nullptr;
  // `rfind` at position 0 checks that the message begins with the Russian prefix naming the file.
  ASSERT_EQ(said.rfind("Файл настроек «" + file.string() + "» не принят: ", 0), 0u) << said;
  std::string own = said;
  // After every copy of the path is erased, no Latin letter may remain, so the cause is in Russian
  // too.
  for (size_t at; (at = own.find(file.string())) != std::string::npos;) own.erase(at, file.string().size());
  for (char ch : own) ASSERT_FALSE((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) << said;
  std::filesystem::remove_all(file);
}

}  // namespace
