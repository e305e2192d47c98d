#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "base/MemIniFile.h"
#include "base/TextCodec.h"
#include "calibration/CalibratorModule.h"
#include "common/FileBytes.h"
#include "instrument/CableStds.h"
#include "instrument/ScannerModule.h"
#include "model/Services.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

using automation::CallKind;
using automation::ScpiTestClient;
using automation::TScpiServer;
using automation::Variant;
using namespace scpisteps;

namespace {

// The computer's clock for the running program: steady time from the real clock (the sweep and
// the timers go on), the wall time as the fake setter last set it. The machine's clock is never
// touched.
class FakeTime : public platform::Clock, public platform::SystemTimeSetter {
 public:
  int64_t steadyMs() override { return real_.steadyMs(); }
  int64_t steadyNs() override { return real_.steadyNs(); }
  platform::LocalTime localTime() override { return now_; }
  bool setDate(int year, int month, int day, std::string& reason) override {
    if (!refusal_.empty()) return reason = refusal_, false;
    now_.year = year, now_.month = month, now_.day = day;
    ++sets_;
    return true;
  }
  bool setTime(int hour, int minute, int second, std::string& reason) override {
    if (!refusal_.empty()) return reason = refusal_, false;
    now_.hour = hour, now_.minute = minute, now_.second = second;
    ++sets_;
    return true;
  }
  platform::LocalTime now_{2020, 6, 15, 8, 0, 0, 0};
  std::string refusal_;
  int sets_ = 0;

 private:
  platform::SystemClock real_;
};

class ScpiSystem : public ProgramRig {};

bool WindowEnabled() { return MainFrm->isEnabled(); }

TEST_F(ScpiSystem, RemoteStateAndVisibilityReachTheMainWindow) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "SYST:REM", "");
    EXPECT_FALSE(WindowEnabled());
    Step(c, "SYST:RWL", "");
    EXPECT_FALSE(WindowEnabled()) << "remote with lock keeps it disabled";
    EXPECT_EQ(MainFrm->GetRemoteState(), 2);
    Step(c, "SYST:LOC", "");
    EXPECT_TRUE(WindowEnabled());

    ASSERT_TRUE(MainFrm->isVisible());
    Step(c, "SYST:HIDE", "");
    EXPECT_FALSE(MainFrm->isVisible());
    EXPECT_TRUE(WindowEnabled()) << "hiding does not change whether the window takes input";
    EXPECT_EQ(c.Query("*IDN?").value_or("").rfind("Ostrak, ", 0), 0u) << "the program goes on hidden";
    Step(c, "SYST:SHOW", "");
    EXPECT_TRUE(MainFrm->isVisible());

    // PRESet keeps the trigger mode the preset leaves (continuous), unlike *RST.
    Step(c, "INIT:CONT OFF;:SYST:PRES;:INIT:CONT?", "1");
    Step(c, "*RST;:INIT:CONT?", "0");
  });
}

TEST_F(ScpiSystem, DateAndTimeAreCheckedThenSetThroughTheSetter) {
  FakeTime fake;
  platform::ScopedClock clock(fake);
  platform::ScopedTimeSetter setter(fake);
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "SYST:DATE?", "2020,6,15");
    Step(c, "SYST:DATE 2013,12,5;DATE?", "2013,12,5");
    Step(c, "SYST:TIME 12.9,30.2,5.7;TIME?", "12,30,5");
    EXPECT_EQ(fake.sets_, 2);

    struct Row {
      const char* line;
      const char* error;
    };
    const Row refused[] = {
        {"SYST:DATE 2013,12", "220,\"Parameter error\""},
        {"SYST:DATE 2013,12,5,1", "220,\"Parameter error\""},
        {"SYST:DATE", "220,\"Parameter error\""},
        {"SYST:TIME 1,2", "220,\"Parameter error\""},
        {"SYST:DATE 2013,13,1", "222,\"Data out of range\""},
        {"SYST:DATE 2013,2,30", "222,\"Data out of range\""},
        {"SYST:DATE 2013,257,1", "222,\"Data out of range\""},
        {"SYST:DATE 1969,12,31", "222,\"Data out of range\""},
        {"SYST:DATE 2013,12,0", "222,\"Data out of range\""},
        {"SYST:DATE 1e10,1,1", "222,\"Data out of range\""},
        {"SYST:TIME 24,0,0", "222,\"Data out of range\""},
        {"SYST:TIME 12,60,0", "222,\"Data out of range\""},
        {"SYST:TIME 12,0,-1", "222,\"Data out of range\""},
    };
    for (const Row& r : refused) EXPECT_EQ(ErrorOf(c, r.line), r.error) << r.line;
    EXPECT_EQ(fake.sets_, 2) << "nothing set after a refusal";
    Step(c, "SYST:DATE?", "2013,12,5");

    // In-process: NaN and 1e10 refused, a leap day accepted.
    automation::Node sys = NodeAt({{"SYSTem"}});
    EXPECT_EQ(invoke(sys, "TIME", CallKind::Put, {Variant(std::vector<double>{std::nan(""), 0, 0})}).Outcome.ScpiNumber,
              222);
    EXPECT_EQ(invoke(sys, "DATE", CallKind::Put, {Variant(std::vector<double>{2024, 2, 29})}).Outcome.Code, 0u);
    EXPECT_EQ(invoke(sys, "DATE", CallKind::Put, {Variant(std::vector<double>{})}).Outcome.ScpiNumber, 220);
    EXPECT_EQ(invoke(sys, "DATE", CallKind::Put, {Variant("2013-12-05")}).Outcome.ScpiNumber, 220);

    // A system that refuses (no right to set the clock): 200 with its reason.
    fake.refusal_ = "Operation not permitted";
    EXPECT_EQ(ErrorOf(c, "SYST:TIME 1,2,3"), "200,\"Execution error;The time cannot be set: Operation not permitted\"");
    EXPECT_EQ(ErrorOf(c, "SYST:DATE 2014,1,1"), "200,\"Execution error;The date cannot be set: Operation not permitted\"");
    Step(c, "SYST:DATE?;TIME?", "2024,2,29;12,30,5");
  });
}

TEST_F(ScpiSystem, DistanceUnitCorrectionAndBeepers) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "SYST:DTFU metres;DTFU?", "METR");
    Step(c, "SYST:DTFU ft;DTFU?", "FT");
    Step(c, "SYST:DTFU XX;DTFU?", "FT", "224,\"Illegal parameter value\"");
    Step(c, "SYST:DTFU SECONDS;DTFU?", "SEC");

    Step(c, "SYST:CORR:STAT?", "1");
    Step(c, "SYST:CORR:STAT OFF;STAT?", "0");
    EXPECT_TRUE(CalibratorModule->GetSystemCorrectionOff());
    Step(c, "SYST:CORR:STAT ON;STAT?", "1");
    EXPECT_FALSE(CalibratorModule->GetSystemCorrectionOff());

    Step(c, "SYST:BEEP:COMP:STAT ON;STAT?", "0");
    Step(c, "SYST:BEEP:WARN:STAT 1;STAT?;IMM", "0");
    Step(c, "SYST:BEEP:COMP:IMM", "");
  });
}

TEST_F(ScpiSystem, CableTableSelectionAndFiles) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const int count = ScannerModule->CableStds.Count();
    ASSERT_GT(count, 1);
    Step(c, "SYST:CABL:COUN?", std::to_string(count));
    Step(c, "SYST:CABL:ACT 2;ACT?", "2");
    const std::string second = ScannerModule->CableStds[2].GetName();
    Step(c, "SYST:CABL:NAME?", "\"" + second + "\"");
    Step(c, "SYST:CABL:ACT " + std::to_string(count) + ";ACT?", "2", "222,\"Data out of range\"");
    Step(c, "SYST:CABL:ACT -1;ACT?", "2", "222,\"Data out of range\"");
    Step(c, "SYST:CABL:ACT 2147483648;ACT?", "2", "222,\"Data out of range\"");
    // Entry 0 is the user's own entry, named in the program's language.
    Step(c, "SYST:CABL:ACT 0;NAME?", "\"" + TranslateText("User Defined") + "\"");

    // In-process the selection members report in the DISP_E_EXCEPTION style.
    automation::Node cable = NodeAt({{"SYSTem"}, {"CABLe"}});
    automation::CallResult bad = invoke(cable, "ACTive", CallKind::Put, {Variant(int32_t(count))});
    EXPECT_EQ(bad.Outcome.Code, automation::kDispException);
    EXPECT_EQ(bad.Outcome.Description, "Data out of range");
    EXPECT_EQ(invoke(cable, "ACTive", CallKind::Put, {Variant(int32_t(-1))}).Outcome.Code, automation::kDispException);

    Step(c, "SYST:CABL:VEL 0.66;VEL?;ACT?", "0.66;0");
    Step(c, "SYST:CABL:CLOS 0.25;CLOS?", "0.25");
    Step(c, "SYST:CABL:CSTA ON;CSTA?", "1");

    // Save, change the table, load it back.
    Step(c, "SYST:CABL:SAVE \"mine\"", "");
    const std::string file = platform::Paths::dataRoot() + "/Cable/mine.cbl";
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    const TCableStds saved = ScannerModule->CableStds;
    ScannerModule->CableStds.Delete(1);
    ASSERT_NE(ScannerModule->CableStds, saved);
    Step(c, "SYST:CABL:LOAD \"mine.cbl\"", "");
    EXPECT_EQ(ScannerModule->CableStds, saved);

    // A missing list is an error and changes nothing; so is a name outside the data root.
    ScannerModule->CableStds.Delete(1);
    const TCableStds changed = ScannerModule->CableStds;
    EXPECT_EQ(ErrorOf(c, "SYST:CABL:LOAD \"nosuch\""),
              "200,\"Execution error;The cable list \"\"nosuch\"\" is refused: it does not exist; nothing was changed\"");
    EXPECT_EQ(ScannerModule->CableStds, changed);
    EXPECT_EQ(ErrorOf(c, "SYST:CABL:LOAD \"../x\"").rfind("200,\"Execution error;The cable list \"\"../x\"\" is refused: its name is not allowed (", 0), 0u);
    EXPECT_EQ(ErrorOf(c, "SYST:CABL:SAVE \"/tmp/x\"").rfind("200,\"Execution error;File name not allowed: /tmp/x", 0), 0u);
    // A name within a file name's 255 bytes that the list's ending takes past them: refused for
    // that, as a state's or a limit line's name is, not as a name a state's next load reads as
    // another file.
    for (const char* command : {"SYST:CABL:SAVE", "SYST:CABL:LOAD"}) {
      const std::string e = ErrorOf(c, std::string(command) + " \"" + std::string(253, 'n') + "\"");
      EXPECT_NE(e.find("long"), std::string::npos) << command << ": " << e;
      EXPECT_EQ(e.find("another file"), std::string::npos) << command << ": " << e;
    }
    EXPECT_EQ(ScannerModule->CableStds, changed);

    // A list cut inside its entries is an error too, and the table stays.
    const std::string text = DecodeTextFile(testenv::ReadBytes(file));
    const size_t cut = text.find("CableLoss1=");
    ASSERT_NE(cut, std::string::npos);
    testenv::WriteBytes(platform::Paths::dataRoot() + "/Cable/cut.cbl", EncodeUtf16LE(text.substr(0, cut), true));
    const std::string error = ErrorOf(c, "SYST:CABL:LOAD \"cut\"");
    EXPECT_EQ(error.rfind("200,\"Execution error;The cable list ", 0), 0u) << error;
    EXPECT_NE(error.find("cut.cbl"), std::string::npos) << error;
    EXPECT_NE(error.find("is refused: it is cut short"), std::string::npos) << error;
    EXPECT_EQ(ScannerModule->CableStds, changed);
  });
}

// A client's save of the list this run read, after another program changed it on disk: the
// file stays as that program left it and the client hears why; a save under a new name and a
// save with nothing changed on disk go ahead.
TEST_F(ScpiSystem, OwnFileCableListSavedByAClientTakesNoChangeMadeOnDisk) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const std::string file = platform::Paths::dataRoot() + "/Cable/shared.cbl";
    Step(c, "SYST:CABL:SAVE \"shared\"", "");
    Step(c, "SYST:CABL:VEL 0.7", "");
    Step(c, "SYST:CABL:SAVE \"shared\"", "");
    // Another program adds a cable meanwhile.
    const std::string text = DecodeTextFile(testenv::ReadBytes(file));
    const std::string added = text + "\r\nCableName99=added elsewhere\r\n";
    testenv::WriteBytes(file, EncodeUtf16LE(added, true));
    const std::string before = testenv::ReadBytes(file);
    Step(c, "SYST:CABL:VEL 0.6", "");
    const std::string error = ErrorOf(c, "SYST:CABL:SAVE \"shared\"");
    EXPECT_EQ(error.rfind("200,\"Execution error;", 0), 0u) << error;
    EXPECT_NE(error.find("shared.cbl changed on disk after this run read it"), std::string::npos) << error;
    EXPECT_EQ(testenv::ReadBytes(file), before) << "the file changed on disk was written over";
    Step(c, "SYST:CABL:SAVE \"other\"", "");
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::Paths::dataRoot() + "/Cable/other.cbl"));
    std::filesystem::remove(platform::Paths::dataRoot() + "/Cable/other.cbl");
    std::filesystem::remove(file);
  });
}

// A client loads a list the user keeps in the cable folder under a name of any form (nothing but
// the extension, the extension in capitals, another extension after it, a trailing dot, a
// blank): the list by that name is read, or the refusal is true of it; a list that is there is
// never said not to exist, unless the load names the other file it looked for.
TEST_F(ScpiSystem, ACableListOfAnyNameInTheCableFolderIsLoadedOrRefusedForWhatItIs) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const std::string folder = platform::Paths::dataRoot() + "/Cable/";
    const std::string mine =
        "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=A\r\nVelocity0=0.5\r\nCableLoss0=1\r\n"
        "CableName1=Mine\r\nVelocity1=0.25\r\nCableLoss1=2\r\n";
    for (const std::string name : {".cbl", "lab.CBL", "lab.cbl.bak", "lab.", "my lab.cbl"}) {
      SCOPED_TRACE(name);
      std::filesystem::create_directories(folder);
      testenv::WriteBytes(folder + name, mine);
      Step(c, "*CLS", "");
      const std::string error = ErrorOf(c, "SYST:CABL:LOAD \"" + name + "\"");
      if (error.rfind("0,", 0) == 0) {
        ASSERT_GT(ScannerModule->CableStds.Count(), 0);
        EXPECT_EQ("Mine", ScannerModule->CableStds[ScannerModule->CableStds.Count() - 1].GetName());
      } else if (error.find("does not exist") != std::string::npos) {
        // True only of another file: the one the load looked for, which it then names.
        const std::string lookedFor = std::filesystem::path(TCableStds::CompleteFileName(name, false)).filename().string();
        EXPECT_NE(lookedFor, name) << error;
        EXPECT_NE(error.find(lookedFor), std::string::npos) << "a list that is there is said not to exist: " << error;
      }
      std::filesystem::remove(folder + name);
    }
  });
}

// A client loads a hand-written list whose values the table takes otherwise than written (a
// velocity above 1, a negative loss): the client hears which, as the error of its own command,
// and no box waits on the screen for someone who did not ask.
TEST_F(ScpiSystem, ACableListValueTakenOtherwiseIsTheClientsErrorNotABox) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const std::string folder = platform::Paths::dataRoot() + "/Cable/";
    std::filesystem::create_directories(folder);
    testenv::WriteBytes(folder + "hand.cbl",
                        "[CableList]\r\nVersion=1\r\nCableCount=2\r\nCableName0=A\r\nVelocity0=0.5\r\nCableLoss0=1\r\n"
                        "CableName1=Over\r\nVelocity1=1.5\r\nCableLoss1=-2\r\n");
    Step(c, "*CLS", "");
    driver.Box().ClearLog();
    const std::string error = ErrorOf(c, "SYST:CABL:LOAD \"hand\"");
    // Whatever is posted for the screen has its turn.
    ui::EventLoop::WaitUntil([] { return false; }, 300);
    EXPECT_NE(error.rfind("0,", 0), 0u) << "the client hears nothing of the values not taken";
    EXPECT_NE(error.find("Velocity1=1.5"), std::string::npos) << error;
    EXPECT_TRUE(driver.Box().Shown().empty()) << "a box for the client's load: " << driver.Box().Shown()[0];
    std::filesystem::remove(folder + "hand.cbl");
  });
}

// A client loads a state whose cable velocity was set by hand beyond what the table takes
// (above 1): the load says which value it took otherwise, as a cable list's load does.
// Fails today, kept until mended: a state's values are clamped by their setters without a word.
TEST_F(ScpiSystem, DISABLED_AStatesCableVelocityTakenOtherwiseIsSaidToTheClient) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Step(c, "SYST:CABL:ACT 0;:SYST:CABL:VEL 0.66", "");
    Step(c, "MMEM:STOR:STYP STAT;:MMEM:STOR:STAT \"overvel\"", "");
    const std::string file = platform::Paths::dataRoot() + "/State/overvel.cfg";
    std::string text = DecodeTextFile(testenv::ReadBytes(file));
    const size_t at = text.find("VelocityFactor=0.66");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("VelocityFactor=0.66").size(), "VelocityFactor=1.5");
    testenv::WriteBytes(file, EncodeUtf16LE(text, true));
    Step(c, "*CLS", "");
    const std::string error = ErrorOf(c, "MMEM:LOAD:STAT \"overvel\"");
    EXPECT_NE(error.find("VelocityFactor=1.5"), std::string::npos) << "the velocity is taken as "
                                                                    << ScannerModule->VelocityFactor << " without a word: " << error;
    std::filesystem::remove(file);
  });
}

// TERMinate returns at once; the main window then closes through its normal shut-down, once.
TEST_F(ScpiSystem, TerminateClosesTheProgramOnce) {
  int closes = 0;
  bool shutDown = false;
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    std::function<void()> previous = MainFrm->OnClosed;
    MainFrm->OnClosed = [&, previous] {
      ++closes;
      if (previous) previous();
    };
    EXPECT_TRUE(c.Command("SYST:TERM"));
    shutDown = ui::EventLoop::WaitUntil([] { return MainFrm == nullptr || MainFrm->IsShutDown(); }, 10000);
  });
  EXPECT_TRUE(shutDown);
  EXPECT_EQ(closes, 1);
}

}  // namespace

