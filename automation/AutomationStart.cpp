/*
 * Handles the program's automation start switches and otherwise starts the SCPI listener.
 * AutomationStartup reads the arguments first. A register switch writes the registration keys into
 * the settings store and returns 0 or 1, and an unregister switch removes them and returns 0. A
 * plain start records any settings-read failure for the main window, sets the automation flags,
 * and opens a TScpiServer held in one file-wide pointer. AutomationShutdown closes and drops that
 * server, and RunningScpiServer hands out the same pointer; InstallAutomation hooks startup and
 * shutdown into program start and stop.
 */
#include "automation/AutomationStart.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "automation/AutomationCore.h"
#include "automation/ScpiServer.h"
#include "base/AsciiCase.h"
#include "model/Services.h"
#include "platform/SettingsStore.h"
#include "shell/MainFrm.h"
#include "shell/ProgramStart.h"
#include "ui/Application.h"
#include "ui/MessageBox.h"
#include "ui/QtTcp.h"

namespace automation {

namespace {

// The one listening server: null before startup, after a failed Listen and after shutdown.
std::unique_ptr<TScpiServer> g_server;

// The keys UnregisterServer removes; the SCPI port that RegisterServer may write is not among
// them, so a stored port outlives unregistering.
const char* const kKeys[] = {platform::SettingsStore::kAutomationProgID,
                             platform::SettingsStore::kAutomationDescription,
                             platform::SettingsStore::kAutomationCommand,
                             platform::SettingsStore::kAutomationVersion};

// An offscreen run has no window for a box, so the text goes to standard error instead.
void Tell(const std::string& text, bool ok) {
  const std::string caption = "COM server registration";
  if (ui::Application::IsOffscreen()) {
    std::cerr << caption << ": " << text << std::endl;
    return;
  }
  ui::MessageBox::Get().Ask(text, caption, ui::MessageBox::Buttons::Ok,
                            ok ? ui::MessageBox::Icon::Information : ui::MessageBox::Icon::Warning);
}

std::string ExecutablePath() {
  std::error_code ec;
  // Resolves the running executable through the Linux /proc link; if that fails, the registered
  // command holds only the bare program name.
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "tervan";
  return p.string();
}

bool IsLoopback(const std::string& address) {
  return address == "::1" || address.rfind("127.", 0) == 0 || address == "localhost";
}

}  // namespace

TAutomationSwitches ParseAutomationSwitches(const std::vector<std::string>& arguments) {
  TAutomationSwitches s;
  for (const std::string& a : arguments) {
    // A switch starts with '/' or '-' and case is ignored, so "-regserver" and "/RegServer" both
    // set Register; a lone "/" is skipped, and several switches may be set together.
    if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) continue;
    const std::string name = a.substr(1);
    if (EqualsAsciiNoCase(name, "REGSERVER")) s.Register = true;
    if (EqualsAsciiNoCase(name, "UNREGSERVER")) s.Unregister = true;
    if (EqualsAsciiNoCase(name, "AUTOMATION")) s.Automation = true;
  }
  return s;
}

namespace {

// A settings file that was not written (read-only, a link to nothing) is named, with why.
bool Written(const platform::FileResult& r) {
  if (!r) std::cerr << r.message << std::endl;
  return r.ok;
}

}  // namespace

bool RegisterServer(platform::SettingsStore& store, const std::string& executable) {
  // Each later write runs only while all earlier ones succeeded, so the first failure stops the
  // chain and is the only one printed.
  bool ok = Written(store.writeString(platform::SettingsStore::kAutomationProgID, kProgId));
  ok = ok && Written(store.writeString(platform::SettingsStore::kAutomationDescription, "K30 Object"));
  ok = ok && Written(store.writeString(platform::SettingsStore::kAutomationCommand, executable + " /Automation"));
  ok = ok && Written(store.writeString(platform::SettingsStore::kAutomationVersion, "1.0"));
  // A port already stored is kept, so registering again does not reset a chosen port.
  if (ok && !store.contains(platform::SettingsStore::kScpiPort)) {
    ok = Written(store.writeInteger(platform::SettingsStore::kScpiPort, TScpiServer::kDefaultPort));
  }
  return ok;
}

void UnregisterServer(platform::SettingsStore& store) {
  // Every key is tried even after a failure; failures are only printed, and the caller still
  // returns 0.
  for (const char* key : kKeys) (void)Written(store.remove(key));
}

std::optional<int> AutomationStartup(const std::vector<std::string>& arguments, platform::SettingsStore& store) {
  const TAutomationSwitches s = ParseAutomationSwitches(arguments);
  // Register is checked first, so it wins when both register and unregister switches are given.
  if (s.Register) {
    const bool ok = RegisterServer(store, ExecutablePath());
    Tell(ok ? "COM server registered successfully" : "COM server registration failed", ok);
    return ok ? 0 : 1;
  }
  if (s.Unregister) {
    UnregisterServer(store);
    return 0;
  }
  // A settings file that is there but was not read leaves the defaults in force: the user hears
  // of it, and the file stays as it is.
  // The message is built when the main window says it: the language is chosen after this.
  TMainFrm::SettingsNotRead = nullptr;
  if (const platform::FileResult& loaded = store.loaded(); !loaded) {
    std::cerr << loaded.message << std::endl;
    // The lambda owns a copy of the store, so the reason stays readable after the caller's local
    // store is gone.
    TMainFrm::SettingsNotRead = [reason = std::make_shared<platform::SettingsStore>(store)] {
      return SettingsNotReadReason(*reason).OnScreen();
    };
  }
  TAutomationServer::AutomationSwitch = s.Automation;
  TAutomationServer::Stopping = false;
  int port = store.readInteger(platform::SettingsStore::kScpiPort, TScpiServer::kDefaultPort);
  // A port out of range, such as 70000 or -1, falls back to the default before the 16-bit cast
  // below.
  if (port < 0 || port > 65535) port = TScpiServer::kDefaultPort;
  const std::string address = store.readString(platform::SettingsStore::kScpiAddress, "127.0.0.1");
  if (!IsLoopback(address)) {
    std::cerr << "Warning: the SCPI server listens on " << address
              << ", beyond this computer; it has no authentication: anyone who reaches it drives the instrument"
              << std::endl;
  }
  ui::InstallQtTcp();
  g_server = std::make_unique<TScpiServer>();
  // Cleared before each Listen so that an earlier failure is not reported again.
  TMainFrm::ScpiPortInUse = 0;
  if (!g_server->Listen(address, static_cast<uint16_t>(port))) {
    g_server.reset();
    // The main window says it with the other troubles of a second copy.
    TMainFrm::ScpiPortInUse = port;
  }
  return std::nullopt;
}

void AutomationShutdown() {
  TMainFrm::ScpiPortInUse = 0;
  if (g_server) g_server->Close();
  g_server.reset();
  TAutomationServer::AutomationSwitch = false;
}

TScpiServer* RunningScpiServer() { return g_server.get(); }

}  // namespace automation

void InstallAutomation() {
  TProgramStart::AutomationStart = [](const std::vector<std::string>& arguments) {
    // A fresh store for each start, which AutomationStartup reads and, for a register switch,
    // writes.
    platform::SettingsStore store;
    return automation::AutomationStartup(arguments, store);
  };
  TProgramStart::AutomationStop = [] { automation::AutomationShutdown(); };
}
