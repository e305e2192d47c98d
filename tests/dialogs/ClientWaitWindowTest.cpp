// A client's wait beside the user's windows, in the running program with an SCPI server: a
// dialog the user opens while a client waits holds no client, and what the user confirms in a
// window runs at its Ok, before the client's later commands and before the program ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "automation/ScpiServer.h"
#include "automation/ScpiTestClient.h"
#include "dialogs/ProgramRig.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "ui/QtTcp.h"

namespace fs = std::filesystem;
using automation::ScpiTestClient;
using automation::TScpiServer;

namespace {

// A single sweep of about two seconds (the emulator takes a real instrument's time): long
// enough for a user to act while a client waits for it.
const char* const kSlowSweep =
    "ABOR;:INIT:CONT OFF;:TRIG:SEQ:SOUR INT;:SENS1:SWE:POIN 101;:SENS1:BAND:RES 50;*CLS";

// Runs the event loop (as a test may) until the condition holds or ms have passed.
bool PumpUntil(const std::function<bool()>& condition, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

bool HasLine(const ScpiTestClient& c) { return c.Pending().find('\n') != std::string::npos; }

// Sends a line and takes its reply line (at most 20 s).
std::optional<std::string> Ask(ScpiTestClient& c, const std::string& line) {
  c.Feed(line + "\n");
  if (!PumpUntil([&] { return HasLine(c); }, 20000)) return std::nullopt;
  return c.TakeLine();
}

TRange& Channel() { return *MainFrm->GetActiveChannel(); }

class ClientWaitWindowRig : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    ui::InstallQtTcp();
  }

  // The program in demonstration mode with an SCPI server; body runs once the instrument is
  // connected.
  void RunWithServer(const std::function<void(TScpiServer&)>& body) {
    ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
      TScpiServer server;
      ASSERT_TRUE(PumpUntil([] { return ScannerModule->GetScanner().Connected && !ScannerModule->GetScanner().IsConnecting(); },
                            30000));
      body(server);
    }));
  }

  // Once the client's single sweep measures while its line waits for it, act runs from the
  // event loop (as the user's input comes); polled every 2 ms.
  static void WhenWaiting(const ScpiTestClient& c, std::function<void()> act) {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll, &c, act = std::move(act)] {
      const bool waiting = ScannerModule != nullptr && ScannerModule->TriggerMode == TScannerModule::Single &&
                           ScannerModule->GetScanner().GetState() == TScanner::MEAS && c.Pending().empty();
      if (!waiting) return;
      poll->stop();
      poll->deleteLater();
      act();
    });
    poll->start(2);
  }
};

// A suite of its own: the window-only cases of the same rule share another fixture
// (DialogOpenDuringWaitRig.h), and one suite takes one fixture class.
class DialogOpenDuringClientWaitHoldsNothingOverTheServer : public ClientWaitWindowRig {};

// The user opens a settings dialog from its soft key while a client's *OPC? waits for its sweep:
// the reply comes when the sweep ends, with the dialog still open, and another client is served
// meanwhile.
TEST_F(DialogOpenDuringClientWaitHoldsNothingOverTheServer, ClientOpcAnswersWhileTheDialogIsOpen) {
  RunWithServer([&](TScpiServer& server) {
    ScpiTestClient a(server);
    ScpiTestClient b(server);
    ASSERT_EQ(Ask(a, std::string(kSlowSweep) + ";*OPC?"), "1");
    bool opened = false, aDuring = false, bDuring = false, aBeforeOpen = false;
    std::chrono::steady_clock::time_point sent, answered;
    OnNextDialog("TStimulusFrm", [&](ui::Form& stimulus) {
      opened = true;
      aBeforeOpen = !a.Pending().empty();
      b.Feed("*IDN?\n");
      bDuring = PumpUntil([&] { return HasLine(b); }, 1000);
      aDuring = PumpUntil([&] { return HasLine(a); }, 8000);
      answered = std::chrono::steady_clock::now();
      Press("btOk", stimulus);
    });
    sent = std::chrono::steady_clock::now();
    a.Feed(":INIT;*OPC?\n");
    WhenWaiting(a, [&] { ClickRight(TRightPanel::kStimulus); });
    ASSERT_TRUE(PumpUntil([&] { return opened && HasLine(a); }, 20000));
    EXPECT_FALSE(aBeforeOpen) << "the sweep had ended before the dialog opened";
    EXPECT_TRUE(bDuring) << "the other client was held while the dialog was open";
    EXPECT_TRUE(aDuring) << "the waiting client's reply was held by the dialog";
    EXPECT_EQ(a.TakeLine(), "1");
    EXPECT_LT(answered - sent, std::chrono::seconds(8));
  });
}

class ConfirmedSaveRunsBeforeLaterClientCommands : public ClientWaitWindowRig {};

// A save or recall confirmed in the Files dialog while a client's INIT;*OPC?;:SENS1:FREQ:STAR
// waits runs at the Ok: the saved state holds what the window showed then, the recalled state is
// the one the client's later setting changes; and a program asked to end right after the Ok
// writes the confirmed save first.
TEST_F(ConfirmedSaveRunsBeforeLaterClientCommands, SaveRecallAndTheProgramsEnd) {
  enum class Kind { Save, Recall, SaveThenEnd };
  const Kind kinds[] = {Kind::Save, Kind::Recall, Kind::SaveThenEnd};
  const fs::path state = fs::path(platform::Paths::folder("State"));
  fs::remove(state / "confirmed.cfg");
  fs::remove(state / "ended.cfg");
  RunWithServer([&](TScpiServer& server) {
    ScpiTestClient c(server);
    int k = 0;
    for (const Kind kind : kinds) {
      ++k;
      SCOPED_TRACE(k);
      const std::string name = kind == Kind::SaveThenEnd ? "ended.cfg" : "confirmed.cfg";
      const std::string start = std::to_string(100 + k) + "e6";
      const std::string later = std::to_string(300 + k) + "e6";
      // A state to recall: another start and point count than the running ones.
      ASSERT_EQ(Ask(c, std::string(kSlowSweep) + ";:SENS1:FREQ:STAR 5e8;:SENS1:SWE:POIN 51;:MMEM:STOR:STAT \"recall\";"
                       ":SENS1:SWE:POIN 101;:SENS1:FREQ:STAR " + start + ";*OPC?"),
                "1");
      double atOk = 0;
      bool clientAnsweredAtOk = true, closed = false;
      OnNextDialog("TSaveRecallFrm", [&](ui::Form& files) {
        driver.OnNextModal([&](ui::Form& browser) {
          c.Feed(":INIT;*OPC?;:SENS1:FREQ:STAR " + later + "\n");
          WhenWaiting(c, [&] {
            const std::string typed = kind == Kind::Recall ? "recall.cfg" : name;
            driver.OnNextModal([&, typed](ui::Form& keyboard) { EnterText(driver, keyboard, typed); });
            driver.Press(driver.Get("pnFileValue", &browser));
            atOk = Channel().MinFrequency;
            clientAnsweredAtOk = !c.Pending().empty();
            driver.Press(driver.Get("btOk", &browser));
            if (kind == Kind::SaveThenEnd) std::raise(SIGTERM);
            closed = true;
          });
        });
        Press(kind == Kind::Recall ? "btRecallState" : "btSaveState", files);
        if (files.ModalResult() == ui::mrNone) Press("btOk", files);
      });
      ClickLeft(TLeftPanel::kFiles);
      ASSERT_TRUE(closed);
      EXPECT_FALSE(clientAnsweredAtOk) << "the client's wait had ended before the Ok";
      if (kind == Kind::SaveThenEnd) {
        PumpUntil([] { return MainFrm == nullptr || MainFrm->IsShutDown(); }, 10000);
        break;
      }
      ASSERT_TRUE(PumpUntil([&] { return HasLine(c); }, 20000));
      EXPECT_EQ(c.TakeLine(), "1");
      EXPECT_EQ(std::stod(Ask(c, ":SENS1:FREQ:STAR?").value_or("0")), std::stod(later)) << "the client's later setting";
      if (kind == Kind::Save) {
        // What the file holds is what the window showed at the Ok.
        EXPECT_EQ(std::stod(Ask(c, ":MMEM:LOAD:STAT \"confirmed\";:SENS1:FREQ:STAR?").value_or("0")), std::stod(start));
        EXPECT_EQ(atOk * 1e6, std::stod(start));
      } else {
        // The recall ran at the Ok; the client's later setting came after it.
        EXPECT_EQ(Ask(c, ":SENS1:SWE:POIN?"), "51");
      }
    }
  });
  EXPECT_TRUE(fs::exists(state / "ended.cfg")) << "the save confirmed before the end was not written";
  fs::remove(state / "confirmed.cfg");
  fs::remove(state / "ended.cfg");
  fs::remove(state / "recall.cfg");
}

}  // namespace
