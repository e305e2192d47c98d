// The main window on its own, offscreen: status texts and colours, the clock and its gauge, the
// delayed start (with a state that cannot be loaded), the disabling reasons and the shut-down.
// The modules it reaches are real; the clock, the timers and the user-interface queue are fakes.
#include "shell/MainFrm.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "base/NumberText.h"
#include "calibration/CalibratorModule.h"
#include "common/TestEnv.h"
#include "display/ViewProperties.h"
#include "instrument/CmdReply.h"
#include "instrument/Device.h"
#include "instrument/EmulatorBackend.h"
#include "instrument/ManualWaiter.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "instrument/SynthesizerTV30.h"
#include "model/Range.h"
#include "model/RunMode.h"
#include "model/Services.h"
#include "platform/Clock.h"
#include "platform/LockFile.h"
#include "platform/Paths.h"
#include "platform/UiDispatcher.h"
#include "platform/UsbBackend.h"
#include "shell/StateFileSample.h"
#include "shell/UnsavedFiles.h"
#include "ui/Application.h"
#include "ui/Gauge.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/Screen.h"
#include "ui/TestDriver.h"
#include "ui/Timer.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"

namespace fs = std::filesystem;

#include "base/NumberFormat.h"
#include "display/RangeView.h"
#include "shell/LangModule.h"
#include "shell/MainFrmRig.h"

namespace {

// kAlert is the font colour of the ready label for "Not Ready" and for "Standby"; kInfo is its
// colour for "Ready". Both are compared as plain TColor values with the label's font.
constexpr TColor kAlert = 0x686FB0;
constexpr TColor kInfo = 0x808080;

// The cases pin the exact captions, leading space included. Exactly 1000 ms already switches to
// seconds, so 1000 gives " 1.0000 s", while 999.9 stays in milliseconds. Values below one
// millisecond, such as 0.5, also stay in milliseconds.
TEST_F(MainFrmRig, SweepTimeLabelSwitchesToSecondsAtOneSecond) {
  Build("");
  struct Case {
    double ms;
    const char* text;
  };
  const Case cases[] = {{1000, " 1.0000 s"}, {999.9, " 999.9 ms"}, {2500, " 2.5000 s"}, {0.5, " 0.5000 ms"}};
  for (const Case& c : cases) {
    frm->ShowSweepTime(c.ms);
    // Streaming c.ms names the failing input in the report, because the loop runs every case under
    // one test.
    EXPECT_EQ(frm->lbSweepTime->Caption(), c.text) << c.ms;
  }
}

// Demo mode changes two things. The caption is the device's long description with " (Demo Mode)"
// appended. The system-calibration failure panel stays hidden even though no system calibration is
// loaded.
TEST_F(MainFrmRig, DemoModeCaptionAndNoCalibrationFailurePanel) {
  Build("DemoMode");
  RunDelayedStart();
  // This precondition makes the hidden panel below depend on demo mode alone: the calibration
  // really is empty.
  ASSERT_TRUE(CalibratorModule->IsSystemCalibrationEmpty());
  PretendConnected();
  const std::string caption = frm->Caption();
  const std::string suffix = " (Demo Mode)";
  // This guard keeps substr from being given a start position that wraps below zero. Without it, a
  // caption shorter than the suffix would throw std::out_of_range instead of failing cleanly.
  ASSERT_GE(caption.size(), suffix.size());
  EXPECT_EQ(caption.substr(caption.size() - suffix.size()), suffix);
  EXPECT_EQ(caption.substr(0, caption.size() - suffix.size()), device->GetLongDescription());
  frm->UpdateSystemCalStatus();
  EXPECT_FALSE(frm->pnSystemCalFail->Visible());
}

// This is the counterpart of the demo-mode test: the same empty calibration shows the panel when
// demo mode is off. Build alone is enough here; the delayed start is not needed.
TEST_F(MainFrmRig, WithoutDemoModeAnEmptySystemCalibrationShowsTheFailurePanel) {
  Build("");
  frm->UpdateSystemCalStatus();
  EXPECT_TRUE(frm->pnSystemCalFail->Visible());
}

// With neither service nor factory switches, only four panels show once the instrument is
// connected and out of standby. The comparison is ordered, so it checks the order of
// StatusPanels() as well as which panels are visible.
TEST_F(MainFrmRig, WithoutServiceSwitchesOnlyGaugeDateTriggerAndReadyShow) {
  Build("DemoMode");
  RunDelayedStart();
  PretendConnected();
  // Leaving standby is what makes pnTrigger and pnReady show "Ready"; while in standby pnTrigger
  // stays hidden (see the ready-state test).
  scanner().SetStandby(false);
  FinishStandby();
  std::vector<std::string> shown;
  for (ui::Panel* p : frm->StatusPanels()) {
    if (p->Visible()) shown.push_back(p->Name());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"pnProgressBar", "pnDataTime", "pnTrigger", "pnReady"}));
}

// With both switches, the service switch keeps the sweep-time panel that factory mode on its own
// hides (next test). All three panels are checked straight after Build, without the delayed start.
TEST_F(MainFrmRig, ServiceModeKeepsSweepTimeSerialAndTemperature) {
  Build("EnableService FactoryMode");
  EXPECT_TRUE(frm->pnSweepTime->Visible());
  EXPECT_TRUE(frm->pnSerial->Visible());
  EXPECT_TRUE(frm->pnTemperature->Visible());
}

// Factory mode alone hides the sweep-time panel, yet the serial and temperature panels remain.
TEST_F(MainFrmRig, FactoryModeHidesOnlyTheSweepTime) {
  Build("FactoryMode");
  EXPECT_FALSE(frm->pnSweepTime->Visible());
  EXPECT_TRUE(frm->pnSerial->Visible());
  EXPECT_TRUE(frm->pnTemperature->Visible());
}

// The ready label goes through three states. It reads "Not Ready" when nothing is connected,
// "Standby" when connected but in standby, and "Ready" once out of standby. Only "Ready" uses
// kInfo and shows the trigger panel.
TEST_F(MainFrmRig, ReadyStateTextsAndColours) {
  Build("DemoMode");
  RunDelayedStart();
  frm->UpdateReadyStatus();
  EXPECT_EQ(frm->lbReady->Caption(), "Not Ready");
  EXPECT_EQ(frm->lbReady->GetFont().Color, kAlert);
  EXPECT_FALSE(frm->pnTrigger->Visible());

  // Setting Connected directly raises no change, so UpdateReadyStatus is called by hand here. The
  // ASSERT confirms the scanner starts out in standby.
  scanner().Connected = true;
  ASSERT_TRUE(scanner().GetStandby());
  frm->UpdateReadyStatus();
  EXPECT_EQ(frm->lbReady->Caption(), "Standby");
  EXPECT_EQ(frm->lbReady->GetFont().Color, kAlert);
  EXPECT_FALSE(frm->pnTrigger->Visible());

  scanner().SetStandby(false);  // fires the scanner's change: the window follows by itself
  // Unlike the manual calls above, no UpdateReadyStatus is needed here: the caption, the colour
  // and the trigger panel follow from the scanner's own change.
  FinishStandby();
  EXPECT_EQ(frm->lbReady->Caption(), "Ready");
  EXPECT_EQ(frm->lbReady->GetFont().Color, kInfo);
  EXPECT_TRUE(frm->pnTrigger->Visible());

  // The RF-off panel follows the scanner's signal-off flag both ways, with no call to the window.
  scanner().SetSignalOff(true);
  EXPECT_TRUE(frm->pnRFOff->Visible());
  scanner().SetSignalOff(false);
  EXPECT_FALSE(frm->pnRFOff->Visible());
}

// Under the internal source, Hold reads "Hold", and Single and Continuous both read "Measure". The
// external and bus sources show their source name, even with Hold. An unknown mode or source
// leaves the caption as the previous case set it. This is why both read "Bus": reordering the
// cases would change what they expect.
TEST_F(MainFrmRig, TriggerTextsAndUnknownModeKeepsTheLabel) {
  Build("");
  struct Case {
    int source, mode;
    const char* text;
  };
  const Case cases[] = {
      {TScannerModule::SourceInternal, TScannerModule::Hold, "Hold"},
      {TScannerModule::SourceInternal, TScannerModule::Single, "Measure"},
      {TScannerModule::SourceExternal, TScannerModule::Hold, "External"},
      {TScannerModule::SourceInternal, TScannerModule::Continuous, "Measure"},
      {TScannerModule::SourceBus, TScannerModule::Continuous, "Bus"},
      {TScannerModule::SourceInternal, 7, "Bus"},  // unknown mode: as before
      {9, TScannerModule::Hold, "Bus"},           // unknown source: as before
  };
  // UpdateTriggerStatus raises OnStatusChanged on every call, including when the caption does not
  // change. So seven cases, the two unknown ones among them, give seven events.
  int statusEvents = 0;
  frm->OnStatusChanged = [&](TFObject*) { ++statusEvents; };
  for (const Case& c : cases) {
    ScannerModule->TriggerSource = c.source;
    ScannerModule->TriggerMode = c.mode;
    frm->UpdateTriggerStatus();
    EXPECT_EQ(frm->lbTrigger->Caption(), c.text) << c.source << "/" << c.mode;
  }
  EXPECT_EQ(statusEvents, static_cast<int>(std::size(cases)));
}

// At the end of a sweep, Single turns into Hold. Continuous is left as it is, and the second call
// shows it stays so over repeated sweeps. SweepDone accepts a null sender.
TEST_F(MainFrmRig, EndOfSweepRestartsContinuousAndPutsSingleOnHold) {
  Build("");
  ScannerModule->TriggerMode = TScannerModule::Single;
  frm->SweepDone(nullptr);
  EXPECT_EQ(ScannerModule->TriggerMode, TScannerModule::Hold);
  ScannerModule->TriggerMode = TScannerModule::Continuous;
  frm->SweepDone(nullptr);
  EXPECT_EQ(ScannerModule->TriggerMode, TScannerModule::Continuous);
  frm->SweepDone(nullptr);
  EXPECT_EQ(ScannerModule->TriggerMode, TScannerModule::Continuous);
}

// Layout 5 holds four channels here, with view 1 active. The sweep-time caption shows the active
// channel's 1000 ms as " 1.0000 s", not the first channel's or the longest time. The slow flags
// put the cut between 1000 and 1000.5 ms. So 1000 ms already reads in seconds but is not slow,
// while 1000.5 and 2500 are slow.
TEST_F(MainFrmRig, EndOfSweepShowsTheActiveChannelsTimeAndMarksSlowChannels) {
  Build("EnableService DemoMode");
  RunDelayedStart();
  ScannerModule->TriggerMode = TScannerModule::Hold;
  frm->SetChannelLayout(5);
  frm->SetChannelCount(4);
  frm->SetActiveView(1);
  const double times[] = {500, 1000, 1000.5, 2500};
  // The times are set on the channels, but the slow flag is read from the views, so SweepDone
  // carries each channel's time over to its view index.
  for (int i = 0; i < 4; ++i) frm->GetChannel(i)->SweepTime = times[i];
  frm->SweepDone(nullptr);
  EXPECT_EQ(frm->lbSweepTime->Caption(), " 1.0000 s");
  const bool slow[] = {false, false, true, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frm->GetView(i)->SlowSweep, slow[i]) << i;
}

// Each one-second tick while measuring moves the gauge one step. After 20, the maximum, it wraps
// to 0, so 23 ticks show 1..20, then 0, 1, 2. When idle the gauge shows 0, but GaugeStep keeps its
// value, and the next measuring tick continues from it: 2 then 3.
TEST_F(MainFrmRig, GaugeCyclesWhileMeasuringAndHoldsItsStepWhileIdle) {
  Build("DemoMode");
  RunDelayedStart();
  PretendConnected();
  ASSERT_NE(frm->SecondTimer, nullptr);
  // Each tick moves the fake clock by one second and runs the fake timers that are due. At least
  // the second timer must fire, or the reading after it would be stale.
  auto tick = [&] {
    clock.advanceMs(TMainFrm::kSecondMs);
    ASSERT_GE(ui::Timer::Fake::RunDue(), 1);  // the firmware-loading timer may fall due as well
  };
  scanner().SetState(TScanner::MEAS);
  std::vector<int> shown;
  // 23 ticks are enough to cross the wrap once and check the two steps after it.
  for (int i = 0; i < 23; ++i) {
    tick();
    shown.push_back(frm->ProgressBar->Progress());
  }
  std::vector<int> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back(i);
  expected.insert(expected.end(), {0, 1, 2});
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(frm->ProgressBar->MaxValue(), 20);

  // Idle: the gauge shows 0 and the step waits; measuring again goes on from it.
  scanner().SetState(TScanner::STOP);
  tick();
  EXPECT_EQ(frm->ProgressBar->Progress(), 0);
  EXPECT_EQ(frm->GaugeStep, 2);
  scanner().SetState(TScanner::MEAS);
  tick();
  EXPECT_EQ(frm->ProgressBar->Progress(), 3);
}

// The local time is set before Build, so the caption is already right at creation, without a tick.
// The expected date comes from the current default locale's short format. The time is 24-hour with
// two-digit hours, so hour 8 reads "08".
TEST_F(MainFrmRig, ClockShowsTheLocalesShortDateAndTwentyFourHourTime) {
  platform::LocalTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 5;
  t.hour = 19;
  t.minute = 7;
  clock.setLocalTime(t);
  Build("DemoMode");
  const std::string date = QLocale().toString(QDate(2026, 3, 5), QLocale::ShortFormat).toStdString();
  EXPECT_EQ(frm->lbDataTime->Caption(), date + " 19:07");
  t.hour = 8;
  clock.setLocalTime(t);
  // ClockTimer is called directly, and it sets DateText to the same text as the caption.
  frm->ClockTimer();
  EXPECT_EQ(frm->lbDataTime->Caption(), date + " 08:07");
  EXPECT_EQ(frm->DateText, date + " 08:07");
}

// The date of the clock under the user's locale; the Russian interface never shows a month
// name of another language (the bare C locale names them in English).
TEST_F(MainFrmRig, ClockDateFollowsLocale) {
  clock.setLocalTime(platform::LocalTime{.year = 2026, .month = 12, .day = 12, .hour = 14, .minute = 51});
  // A default TSetup gives a non-English interface; the ASSERT pins this, because the cases below
  // rely on it.
  TLangModule::TSetup russian;
  TLangModule russianLang(russian);
  TLangModule::TSetup english;
  english.English = true;
  TLangModule englishLang(english);
  ASSERT_FALSE(russianLang.IsEnglish());
  // The default locale is saved here and restored at the end, because QLocale::setDefault changes
  // it for the whole process and the tests after this one.
  const QLocale saved;
  const struct {
    QLocale locale;
    TLangModule* lang;
    std::string shown;
  } cases[] = {
      {QLocale(QLocale::Russian, QLocale::Russia), &russianLang, "12.12.2026 14:51"},
      {QLocale::c(), &russianLang, "12.12.2026 14:51"},
      {QLocale(QLocale::German, QLocale::Germany), &russianLang, "12.12.26 14:51"},
      {QLocale(QLocale::English, QLocale::UnitedStates), &russianLang, "12/12/26 14:51"},
      {QLocale::c(), &englishLang, QLocale::c().toString(QDate(2026, 12, 12), QLocale::ShortFormat).toStdString() +
                                       " 14:51"},
      {QLocale(QLocale::Russian, QLocale::Russia), &englishLang, "12.12.2026 14:51"},
  };
  // One window serves every case: each case sets the default locale and the language module, then
  // calls ClockTimer directly to refresh the caption.
  Build("DemoMode");
  for (const auto& c : cases) {
    // SCOPED_TRACE names the locale and the language in any failure inside the loop.
    SCOPED_TRACE(c.locale.name().toStdString() + (c.lang == &englishLang ? " English" : " Russian"));
    QLocale::setDefault(c.locale);
    services->LangModule = c.lang;
    frm->ClockTimer();
    EXPECT_EQ(frm->lbDataTime->Caption(), c.shown);
  }
  // Both modules are locals of this test, so services is cleared of its pointer before they are
  // destroyed.
  services->LangModule = nullptr;
  QLocale::setDefault(saved);
}

// Before the delayed start, the window is shown with no channels, and the scanner has no link.
// Afterwards, with no autosave file, there is one channel in layout 0 with view 0 active. Autosave
// is off, no disabling reason is set, input is enabled, and the scanner has a link.
TEST_F(MainFrmRig, DelayedStartWithoutAutosave) {
  Build("DemoMode");
  EXPECT_TRUE(frm->Visible());
  EXPECT_EQ(frm->ChannelCount, 0);
  EXPECT_EQ(scanner().GetLink(), nullptr);
  RunDelayedStart();
  EXPECT_EQ(frm->ChannelLayout, 0);
  EXPECT_EQ(frm->ChannelCount, 1);
  EXPECT_EQ(frm->ActiveViewIndex, 0);
  EXPECT_FALSE(frm->AutosaveEnabled);
  EXPECT_EQ(frm->DisabledReasons(), 0u);
  EXPECT_TRUE(frm->Enabled());
  EXPECT_NE(scanner().GetLink(), nullptr) << "the scanner looks for the instrument";
  // Only the channel in use takes part in sweeping.
  ASSERT_NE(frm->GetChannel(0), nullptr);
  EXPECT_TRUE(frm->GetChannel(0)->ChangeNotify);
  EXPECT_FALSE(frm->GetChannel(1)->ChangeNotify);
  // The delayed start runs once.
  TRangeView* first = frm->GetView(0);
  // The delay timer disables itself after running. So a further second of fake time with due
  // timers run leaves view 0 as the very same object.
  EXPECT_FALSE(frm->DelayCreateView->Enabled());
  clock.advanceMs(1000);
  ui::Timer::Fake::RunDue();
  EXPECT_EQ(frm->GetView(0), first);
}

// A state file written before Build is read during the delayed start, giving layout 2 with two
// channels. Its presence switches autosave on, and no message box appears.
TEST_F(MainFrmRig, AutosaveIsLoadedAndSwitchesAutosaveOn) {
  statefile::Write(TMainFrm::AutosavePath(), 2, 2);
  Build("DemoMode");
  RunDelayedStart();
  EXPECT_EQ(frm->ChannelLayout, 2);
  EXPECT_EQ(frm->ChannelCount, 2);
  EXPECT_TRUE(frm->AutosaveEnabled);
  EXPECT_TRUE(frm->Enabled());
  EXPECT_TRUE(driver.Box().Shown().empty());
}

// An autosave that cannot be read produces a single box. The box names the file, says it is
// refused and says it was set aside as a ".bad" copy. The start then goes on as if no file
// existed: one channel, a link, input enabled. Autosave still switches on.
TEST_F(MainFrmRig, UnreadableAutosaveIsReportedSetAsideAndTheStartGoesOn) {
  const std::string path = TMainFrm::AutosavePath();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Build reads it.
  std::ofstream(path) << "garbage";
  Build("DemoMode");
  RunDelayedStart();
  ASSERT_EQ(driver.Box().Shown().size(), 1u);
  EXPECT_NE(driver.Box().Shown()[0].find("Autosave.cfg"), std::string::npos) << driver.Box().Shown()[0];
  // The file was moved: its refusal does not say that nothing was changed.
  EXPECT_NE(driver.Box().Shown()[0].find("is refused: "), std::string::npos) << driver.Box().Shown()[0];
  EXPECT_EQ(driver.Box().Shown()[0].find("nothing was changed"), std::string::npos) << driver.Box().Shown()[0];
  EXPECT_NE(driver.Box().Shown()[0].find("The file is set aside as "), std::string::npos) << driver.Box().Shown()[0];
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(fs::exists(path + ".bad"));
  std::ifstream in(path + ".bad");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "garbage");
  EXPECT_TRUE(frm->AutosaveEnabled);
  EXPECT_TRUE(frm->Enabled());
  EXPECT_NE(scanner().GetLink(), nullptr);
  EXPECT_EQ(frm->ChannelCount, 1);
}

// An autosave that is a link to no file is refused for its reason, in the words of every refusal
// of a file read, with the close of every autosave the end cannot write, and left as it is.
struct TAutosaveLink {
  // what names the instantiated case, as the name generator below shows.
  const char* what;
  bool loop;  // a link to itself, else a link to a file that is gone
};
class AutosaveRefusalsNameTheirReason : public MainFrmRig, public ::testing::WithParamInterface<TAutosaveLink> {};

// The link is either dangling or points to itself. Either way, one box gives the exact refusal
// text, ending with the line that this run's state will not be saved there. The link itself stays
// in place.
TEST_P(AutosaveRefusalsNameTheirReason, AndLeaveTheLink) {
  const std::string path = TMainFrm::AutosavePath();
  const std::string gone = (fs::path(path).parent_path() / "gone.cfg").string();
  // Leftovers are removed first, so create_symlink does not fail on an existing path and
  // "gone.cfg" really does not exist.
  fs::remove(path);
  fs::remove(gone);
  // For the loop case, the target is the link's own file name. It is relative, so it resolves back
  // to the link in the same folder.
  fs::create_symlink(GetParam().loop ? fs::path(path).filename().string() : gone, path);
  struct TRemoveLink {
    std::string path;
    ~TRemoveLink() { fs::remove(path); }
  } removeLink{path};
  Build("DemoMode");
  RunDelayedStart();
  const std::string why = GetParam().loop ? "it is a link in a loop of links, which leads to no file"
                                          : "it is a link to \"" + gone + "\", which does not exist";
  ASSERT_EQ(driver.Box().Shown().size(), 1u);
  EXPECT_EQ(driver.Box().Shown()[0], "The instrument state \"" + path + "\" is refused: " + why +
                                         "; nothing was changed\nThis run's state will not be saved there.");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path))) << "the link is left as it is";
}

// The name generator uses the what field, so the two cases are reported as ToNothing and InALoop.
INSTANTIATE_TEST_SUITE_P(Links, AutosaveRefusalsNameTheirReason,
                         ::testing::Values(TAutosaveLink{"ToNothing", false}, TAutosaveLink{"InALoop", true}),
                         [](const ::testing::TestParamInfo<TAutosaveLink>& info) { return std::string(info.param.what); });

// Close runs the shut-down once. It writes the autosave, raises OnClosed once, and drops the
// views, channels, second timer and scanner link. It also clears the handlers it had set on the
// scanner and the modules. After that, handler calls, a second Shutdown and the destruction must
// all leave the file unwritten.
TEST_F(MainFrmRig, CloseAndDestroyRunOneShutdownAndOneAutosave) {
  Build("DemoMode");
  RunDelayedStart();
  // Autosave is switched on directly, so Close has a state to write even though no file existed at
  // the start.
  frm->AutosaveEnabled = true;
  const std::string autosave = TMainFrm::AutosavePath();
  int closed = 0;
  frm->OnClosed = [&] { ++closed; };
  ASSERT_NE(frm->GetChannel(0), nullptr);
  frm->Close();
  EXPECT_TRUE(fs::exists(autosave));
  // The file is removed here so that a second write by the later calls or the destructor would
  // bring it back and fail the last check.
  fs::remove(autosave);
  EXPECT_TRUE(frm->IsShutDown());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(frm->GetView(0), nullptr);
  EXPECT_EQ(frm->GetActiveView(), nullptr);
  EXPECT_EQ(frm->GetChannel(0), nullptr);
  EXPECT_EQ(frm->ChannelCount, 0);
  EXPECT_EQ(frm->SecondTimer, nullptr);
  EXPECT_EQ(scanner().GetLink(), nullptr) << "the link is closed";
  EXPECT_FALSE(static_cast<bool>(scanner().OnConnect));
  EXPECT_FALSE(static_cast<bool>(ScannerModule->OnSweepDone));
  EXPECT_FALSE(static_cast<bool>(CalibratorModule->OnChange));
  EXPECT_FALSE(static_cast<bool>(ViewProperties->OnChange));
  // Handlers after the shut-down do nothing.
  frm->UpdateReadyStatus();
  frm->ClockTimer();
  frm->Shutdown();
  frm.reset();
  EXPECT_FALSE(fs::exists(autosave)) << "the destruction saved a second time";
}

// A directory at the autosave path makes the write fail. No box is shown; the path is only listed
// as pending. The rest of the shut-down still releases the link and the channels.
TEST_F(MainFrmRig, AFailedAutosaveIsReportedAndTheShutdownGoesOn) {
  Build("DemoMode");
  RunDelayedStart();
  frm->AutosaveEnabled = true;
  // A folder in the file's place: the write cannot go through.
  fs::create_directories(TMainFrm::AutosavePath());
  frm->Shutdown();
  // Nobody may be left to press a box's Ok at the end: no box, the file is named for the next
  // start.
  EXPECT_TRUE(driver.Box().Shown().empty());
  const std::vector<std::string> pending = TUnsavedFiles::Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_NE(pending[0].find("Autosave.cfg"), std::string::npos) << pending[0];
  TUnsavedFiles::Keep();
  (void)TUnsavedFiles::TakeKept();
  EXPECT_EQ(scanner().GetLink(), nullptr);
  EXPECT_EQ(frm->GetChannel(0), nullptr);
}

// An autosave another program put in place while this run went on (a synchronised folder, the
// copy that held the folder before) is left byte for byte by the end, which names it for the
// next start without waiting for a press.
TEST_F(MainFrmRig, AnAutosavePutInPlaceDuringTheRunIsLeftAndSaid) {
  Build("DemoMode");
  RunDelayedStart();
  frm->AutosaveEnabled = true;
  const std::string autosave = TMainFrm::AutosavePath();
  // SaveState writes the window's own state first, so the file later replaced is one this run
  // wrote.
  frm->SaveState(autosave);
  const std::string theirs = "[Network analyzer]\r\nChannelCount=4\r\n";
  {
    // Binary mode keeps the "\r\n" pairs byte for byte, so the comparison at the end checks the
    // exact bytes on every platform.
    std::ofstream out(autosave + ".new", std::ios::binary);
    out << theirs;
  }
  // rename replaces the existing autosave in one step, as another program putting its own file in
  // place would.
  fs::rename(autosave + ".new", autosave);
  frm->Shutdown();
  EXPECT_TRUE(driver.Box().Shown().empty());
  const std::vector<std::string> pending = TUnsavedFiles::Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_NE(pending[0].find(autosave), std::string::npos) << pending[0];
  TUnsavedFiles::Keep();
  (void)TUnsavedFiles::TakeKept();
  std::ifstream in(autosave, std::ios::binary);
  // The whole file is read in binary through istreambuf_iterator; its bytes must equal the other
  // program's text exactly.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), theirs);
}

// Input stays disabled while any reason is set. The reasons are remote state 1 or 2, and a busy
// EEPROM. Ending one reason does not lift another, in either order. Remote state 0 sets no reason,
// and an out-of-range value such as 5 is stored but sets none either.
TEST_F(MainFrmRig, InputIsEnabledOnlyWithoutAnyReason) {
  Build("DemoMode");
  RunDelayedStart();
  ASSERT_TRUE(frm->Enabled());
  frm->SetRemoteState(2);
  EXPECT_FALSE(frm->Enabled());
  // An EEPROM transfer that starts and ends under the remote lock does not unlock input.
  CalibratorModule->EepromBusy = true;
  frm->UpdateEepromStatus();
  EXPECT_FALSE(frm->Enabled());
  CalibratorModule->EepromBusy = false;
  frm->UpdateEepromStatus();
  EXPECT_FALSE(frm->Enabled());
  frm->SetRemoteState(1);
  EXPECT_FALSE(frm->Enabled());
  frm->SetRemoteState(0);
  EXPECT_TRUE(frm->Enabled());
  // Nor does local state during a transfer.
  CalibratorModule->EepromBusy = true;
  frm->UpdateEepromStatus();
  frm->SetRemoteState(1);
  frm->SetRemoteState(0);
  EXPECT_FALSE(frm->Enabled());
  CalibratorModule->EepromBusy = false;
  frm->UpdateEepromStatus();
  EXPECT_TRUE(frm->Enabled());
  // A value outside 0..2 is only stored.
  frm->SetRemoteState(5);
  EXPECT_EQ(frm->GetRemoteState(), 5);
  EXPECT_TRUE(frm->Enabled());
}

// With the service switch, the EEPROM panel shows the phase and percent. Phases 0, 1 and 2 read
// Load, Write and Check; phase 3 leaves the caption empty while the panel stays visible. The
// serial number shows eight zero-padded digits, so 1234 reads "No 00001234".
TEST_F(MainFrmRig, EepromProgressAndSerialInServiceMode) {
  Build("EnableService");
  int activeViewEvents = 0;
  frm->OnActiveViewChanged = [&](TFObject*) { ++activeViewEvents; };
  CalibratorModule->SerialNumber = 1234;
  CalibratorModule->EepromBusy = true;
  struct Case {
    int phase;
    const char* text;
  };
  const Case cases[] = {{0, "Load EEPROM 42%"}, {1, "Write EEPROM 42%"}, {2, "Check EEPROM 42%"}, {3, ""}};
  CalibratorModule->EepromPercent = 42;
  for (const Case& c : cases) {
    CalibratorModule->EepromPhase = c.phase;
    // Each call raises OnActiveViewChanged once: four calls in the loop and one more below make
    // the expected five.
    frm->UpdateEepromStatus();
    EXPECT_TRUE(frm->pnEEPROM->Visible());
    EXPECT_EQ(frm->lbEEPROM->Caption(), c.text);
  }
  EXPECT_EQ(frm->lbSerial->Caption(), "No 00001234");
  CalibratorModule->EepromBusy = false;
  // With user correction off and no transfer running, the EEPROM panel hides and the
  // correction-off panel shows; the factory-off panel does not.
  CalibratorModule->UserCorrectionOff = true;
  frm->UpdateEepromStatus();
  EXPECT_FALSE(frm->pnEEPROM->Visible());
  EXPECT_TRUE(frm->pnCorrectionOff->Visible());
  EXPECT_FALSE(frm->pnFactoryOff->Visible());
  EXPECT_EQ(activeViewEvents, 5);
}

// Without the service switch, a transfer never shows the EEPROM panel, yet it still disables
// input.
TEST_F(MainFrmRig, EepromPanelStaysHiddenInTheNormalMode) {
  Build("");
  CalibratorModule->EepromBusy = true;
  frm->UpdateEepromStatus();
  EXPECT_FALSE(frm->pnEEPROM->Visible());
  EXPECT_FALSE(frm->Enabled());
}

// The visible panels run left to right without overlap, and the temperature panel ends at the
// bar's right edge. The gauge panel is square, as wide as the bar is high. The bar sits at the
// bottom of the client area, and the graph area keeps at least kGraphAreaMinimum both ways.
TEST_F(MainFrmRig, StatusBarKeepsItsOrderAndASquareGauge) {
  Build("EnableService DemoMode");
  RunDelayedStart();
  PretendConnected();
  CalibratorModule->UserCorrectionOff = true;
  frm->UpdateEepromStatus();
  scanner().SetStandby(false);
  FinishStandby();
  std::vector<ui::Panel*> visible;
  for (ui::Panel* p : frm->StatusPanels()) {
    if (p->Visible()) visible.push_back(p);
  }
  // Service mode, demo mode, correction off and the ready state together show at least eight
  // panels. This keeps the order loop from passing on too few.
  ASSERT_GE(visible.size(), 8u);
  for (size_t i = 1; i < visible.size(); ++i) {
    EXPECT_GE(visible[i]->Left(), visible[i - 1]->Left() + visible[i - 1]->Width())
        << visible[i - 1]->Name() << " before " << visible[i]->Name();
  }
  EXPECT_EQ(frm->pnTemperature->Left() + frm->pnTemperature->Width(), frm->pnBottomBar->Width());
  EXPECT_EQ(frm->pnProgressBar->Width(), frm->pnBottomBar->Height());
  EXPECT_EQ(frm->pnBottomBar->Top() + frm->pnBottomBar->Height(), frm->ClientHeight());
  EXPECT_GE(frm->plGraphArea->Width(), TMainFrm::kGraphAreaMinimum);
  EXPECT_GE(frm->plGraphArea->Height(), TMainFrm::kGraphAreaMinimum);
  // Every label fits its panel.
  for (ui::Panel* p : visible) {
    // The gauge panel holds no label, so the text-width check skips it.
    if (p == frm->pnProgressBar) continue;
    auto* label = p->findChild<ui::Label*>();
    ASSERT_NE(label, nullptr);
    // A 1x1 canvas is enough because only the text width under the label's font is measured, not
    // drawn.
    ui::ImageCanvas canvas(1, 1);
    canvas.SetFont(label->GetFont());
    EXPECT_GT(p->Width(), canvas.TextWidth(label->Caption())) << p->Name();
  }
}

// Each soft-key bar is as wide as its column, and the graph area starts where the left bar ends.
// Collapsing the left column narrows its bar at once and gives the graph the difference. For
// example, with an expanded width of 200 and a collapsed width of 40, the graph grows by 160.
TEST_F(MainFrmRig, SoftKeyBarsTakeTheWidthOfTheirColumns) {
  Build("DemoMode");
  RunDelayedStart();
  ASSERT_NE(frm->LeftPanel, nullptr);
  ASSERT_NE(frm->RightPanel, nullptr);
  EXPECT_EQ(frm->KeyBarLeft->Width(), frm->LeftPanel->GetWidth());
  EXPECT_EQ(frm->KeyBarRight->Width(), frm->RightPanel->GetWidth());
  EXPECT_EQ(frm->plGraphArea->Left(), frm->KeyBarLeft->Width());
  const int graphWidth = frm->plGraphArea->Width();
  // Collapsing a column narrows its bar at once and gives the graph area the difference.
  const int expanded = frm->KeyBarLeft->Width();
  frm->LeftPanel->SetExpanded(false);
  EXPECT_EQ(frm->KeyBarLeft->Width(), frm->LeftPanel->GetWidth());
  EXPECT_LT(frm->KeyBarLeft->Width(), expanded);
  EXPECT_EQ(frm->plGraphArea->Left(), frm->KeyBarLeft->Width());
  EXPECT_EQ(frm->plGraphArea->Width(), graphWidth + expanded - frm->KeyBarLeft->Width());
  // After the collapse, the right bar still ends at the client's right edge.
  EXPECT_EQ(frm->KeyBarRight->Left() + frm->KeyBarRight->Width(), frm->ClientWidth());
}

// Hiding and showing change Visible() and IsMainWindowShown() together.
TEST_F(MainFrmRig, HideAndShowTheMainWindow) {
  Build("DemoMode");
  frm->HideMainWindow();
  EXPECT_FALSE(frm->Visible());
  EXPECT_FALSE(frm->IsMainWindowShown());
  frm->ShowMainWindow();
  EXPECT_TRUE(frm->Visible());
  EXPECT_TRUE(frm->IsMainWindowShown());
}

// A client size 500 beyond the work area both ways is clamped into it on leaving full screen. In
// full screen, the outer size equals the screen bounds, not the work area.
TEST_F(MainFrmRig, WindowedSizeStaysWithinTheWorkArea) {
  Build("");
  const ui::Rect area = ui::Screen::WorkArea();
  frm->SetClientSize(area.Width() + 500, area.Height() + 500);
  frm->SetFullScreen(false);
  EXPECT_LE(frm->ClientHeight(), area.Height());
  EXPECT_LE(frm->ClientWidth(), area.Width());
  frm->SetFullScreen(true);
  const ui::Rect screen = ui::Screen::Bounds();
  EXPECT_EQ(frm->Width(), screen.Width());
  EXPECT_EQ(frm->Height(), screen.Height());
}

}  // namespace

namespace {

// ---- The clock -----------------------------------------------------------------------------

class ClockWithoutInstrument : public MainFrmRig {};

// The clock ticks from the delayed start on, with no instrument. Changing the minute and running
// one second's due timers shows 19:08, and the gauge stays 0 because nothing measures. Connecting,
// then losing the instrument through DeviceStateChanged, does not stop the ticks: 19:09 follows.
TEST_F(ClockWithoutInstrument, TicksFromTheDelayedStartOnConnectedOrNot) {
  platform::LocalTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 5;
  t.hour = 19;
  t.minute = 7;
  clock.setLocalTime(t);
  Build("DemoMode");
  RunDelayedStart();
  ASSERT_FALSE(scanner().Connected) << "no instrument has answered";
  const std::string date = QLocale().toString(QDate(2026, 3, 5), QLocale::ShortFormat).toStdString();
  EXPECT_EQ(frm->lbDataTime->Caption(), date + " 19:07");
  // A minute later the next tick shows the new time.
  t.minute = 8;
  clock.setLocalTime(t);
  clock.advanceMs(TMainFrm::kSecondMs);
  ui::Timer::Fake::RunDue();
  EXPECT_EQ(frm->lbDataTime->Caption(), date + " 19:08");
  EXPECT_EQ(frm->ProgressBar->Progress(), 0) << "nothing measures";

  // Connecting later keeps one clock going; losing the instrument does not stop it.
  PretendConnected();
  scanner().Connected = false;
  frm->DeviceStateChanged(nullptr);
  t.minute = 9;
  clock.setLocalTime(t);
  clock.advanceMs(TMainFrm::kSecondMs);
  ui::Timer::Fake::RunDue();
  EXPECT_EQ(frm->lbDataTime->Caption(), date + " 19:09");
}

// ---- The temperature panel ---------------------------------------------------------------------

class TemperatureBlank : public MainFrmRig {
 protected:
  // Check runs one mode. The temperature caption stays empty at creation, after connecting with an
  // unset temperature, and after UpdateReadyStatus and SweepDone. It shows the first reading at
  // once and empties again on disconnect. A failed ASSERT here returns from Check only, which ends
  // the test.
  void Check(const char* mode) {
    Build(mode);
    ASSERT_TRUE(frm->pnTemperature->Visible()) << mode;
    EXPECT_EQ(frm->lbTemperature->Caption(), "") << mode << ": at creation";
    RunDelayedStart();
    PretendConnected();
    ASSERT_EQ(scanner().GetTemperature(), TCmdReply::UnsetTemperature) << mode;
    frm->UpdateReadyStatus();
    frm->SweepDone(nullptr);
    EXPECT_EQ(frm->lbTemperature->Caption(), "") << mode << ": connected, no reading yet";

    // The first reading (raw quarter degrees) shows at once.
    scanner().DecodeReply(TCmdReply::Temperature(4 * 37 + 2));
    EXPECT_EQ(frm->lbTemperature->Caption(), FormatNumberWithUnit(4, "\u00B0\u0421", 37.5)) << mode;

    // Without the instrument there is no reading to show.
    scanner().Connected = false;
    frm->DeviceStateChanged(nullptr);
    EXPECT_EQ(frm->lbTemperature->Caption(), "") << mode << ": disconnected";
  }
};

TEST_F(TemperatureBlank, UntilTheInstrumentReportsOneInServiceMode) { Check("EnableService DemoMode"); }

TEST_F(TemperatureBlank, UntilTheInstrumentReportsOneInFactoryMode) { Check("FactoryMode DemoMode"); }

// ---- A second copy on the same data folder ---------------------------------------------------------

class SecondCopyLock : public MainFrmRig {
 protected:
  // The messages that name the lock, of all the boxes shown.
  size_t LockMessages() {
    // This counts the boxes shown so far whose text contains the translated lock sentence, so a
    // repeated lock message would count twice.
    size_t n = 0;
    for (const std::string& text : driver.Box().Shown())
      if (text.find(TranslateText("Another copy uses this folder")) != std::string::npos) ++n;
    return n;
  }
};

// The first copy holds the data-folder lock from its start, so the probe cannot take it. Its
// shut-down writes the autosave, which removes the key the sample file carries, and then frees the
// lock for the probe.
TEST_F(SecondCopyLock, TheFirstCopyHoldsTheFolderUntilItsShutDown) {
  const std::string autosave = TMainFrm::AutosavePath();
  statefile::Write(autosave, 2, 2);
  Build("DemoMode");
  RunDelayedStart();
  EXPECT_FALSE(frm->IsSecondCopy());
  EXPECT_TRUE(frm->AutosaveEnabled);
  EXPECT_TRUE(driver.Box().Shown().empty());
  platform::LockFile probe = platform::LockFile::atPath(TMainFrm::DataFolderLockPath());
  EXPECT_FALSE(probe.tryLock()) << "the folder is held";
  frm->Shutdown();
  EXPECT_FALSE(statefile::HasStrayKey(autosave)) << "the first copy wrote its autosave";
  EXPECT_TRUE(probe.tryLock()) << "the shut-down frees the folder";
}

// A second window in the same process, on the same data root, finds the lock held. After
// kDelayCreateMs it starts and says so once, naming the data root. It reads the state but keeps
// autosave off for its whole life and never writes the file. The first copy still holds the lock
// afterwards.
TEST_F(SecondCopyLock, ASecondCopySaysSoOnceAndNeverWritesTheAutosave) {
  const std::string autosave = TMainFrm::AutosavePath();
  statefile::Write(autosave, 2, 2);
  // The first copy.
  Build("DemoMode");
  RunDelayedStart();
  ASSERT_FALSE(frm->IsSecondCopy());

  // The second copy, in the same process on the same data root.
  auto second = std::make_unique<TMainFrm>();
  // Advancing by kDelayCreateMs and running due timers lets the second window's delayed start run.
  clock.advanceMs(TMainFrm::kDelayCreateMs);
  ui::Timer::Fake::RunDue();
  ASSERT_NE(second->GetView(0), nullptr) << "its delayed start ran";
  EXPECT_TRUE(second->IsSecondCopy());
  EXPECT_EQ(LockMessages(), 1u);
  ASSERT_EQ(driver.Box().Shown().size(), 1u);
  EXPECT_NE(driver.Box().Shown()[0].find(platform::Paths::dataRoot()), std::string::npos) << driver.Box().Shown()[0];
  EXPECT_EQ(second->ChannelCount, 2) << "it reads the state it finds";
  EXPECT_FALSE(second->AutosaveEnabled);
  // Autosave stays off for its life: switching it on is refused, switching it off deletes
  // nothing.
  EXPECT_THROW(second->SetAutosave(true), EAbort);
  EXPECT_FALSE(second->AutosaveEnabled);
  second->SetAutosave(false);
  EXPECT_TRUE(fs::exists(autosave));
  // Not even a switch set behind its back makes it write.
  second->AutosaveEnabled = true;
  second->Shutdown();
  second.reset();
  EXPECT_TRUE(statefile::HasStrayKey(autosave)) << "the second copy left the autosave alone";
  EXPECT_EQ(LockMessages(), 1u) << "said once";

  // The first copy still holds the folder and writes its autosave at its own end.
  platform::LockFile probe = platform::LockFile::atPath(TMainFrm::DataFolderLockPath());
  EXPECT_FALSE(probe.tryLock());
  frm->Shutdown();
  EXPECT_FALSE(statefile::HasStrayKey(autosave));
}

TEST_F(SecondCopyLock, ASecondCopyLeavesADamagedAutosaveWhereItIs) {
  const std::string autosave = TMainFrm::AutosavePath();
  std::ofstream(autosave) << "garbage";
  // The test takes the folder lock itself before Build, so the window starts as a second copy.
  platform::LockFile first = platform::LockFile::atPath(TMainFrm::DataFolderLockPath());
  ASSERT_TRUE(first.tryLock());
  Build("DemoMode");
  RunDelayedStart();
  EXPECT_TRUE(frm->IsSecondCopy());
  EXPECT_EQ(LockMessages(), 1u);
  // Two boxes appear in order: the lock message, then the unreadable state. The second copy
  // neither moves the file to ".bad" nor rewrites it at its shut-down, so "garbage" is still there
  // afterwards.
  EXPECT_EQ(driver.Box().Shown().size(), 2u) << "the lock, then the state that cannot be read";
  EXPECT_TRUE(fs::exists(autosave));
  EXPECT_FALSE(fs::exists(autosave + ".bad"));
  frm->Shutdown();
  std::ifstream in(autosave);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "garbage");
}

// A data folder that cannot carry the lock (here its lock file is a link, which the lock never
// follows): the copies of one session still see each other, through the runtime folder, and the
// link is left as it is.
TEST_F(SecondCopyLock, AFolderWithoutALockOfItsOwnStillKeepsTheSessionsCopiesApart) {
  // The lock path is made a link to a target that does not exist. The window is still not a second
  // copy: it holds the lock by DataFolderLockName instead, which the probe cannot take. A second
  // window finds that lock and says so once. At the end, the link remains, the target is never
  // created, and the name lock is freed.
  const std::string lockPath = TMainFrm::DataFolderLockPath();
  const std::string target = (testenv::Root() / "lock-target-of-a-link").string();
  fs::remove(target);
  // The lock file left by an earlier window in this process must go, or create_symlink would fail
  // on an existing path.
  fs::remove(lockPath);  // the lock file an earlier copy of this process left
  fs::create_symlink(target, lockPath);
  struct TRemoveLink {
    std::string path;
    ~TRemoveLink() { fs::remove(path); }
  } removeLink{lockPath};
  Build("DemoMode");
  RunDelayedStart();
  EXPECT_FALSE(frm->IsSecondCopy());
  // This probe is built from the lock name rather than atPath, so it checks the lock taken by
  // name, not the data-folder file.
  platform::LockFile probe(TMainFrm::DataFolderLockName());
  EXPECT_FALSE(probe.tryLock()) << "the stand-in lock is held";

  auto second = std::make_unique<TMainFrm>();
  clock.advanceMs(TMainFrm::kDelayCreateMs);
  ui::Timer::Fake::RunDue();
  ASSERT_NE(second->GetView(0), nullptr) << "its delayed start ran";
  EXPECT_TRUE(second->IsSecondCopy());
  EXPECT_EQ(LockMessages(), 1u);
  second->Shutdown();
  second.reset();
  frm->Shutdown();
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(lockPath)));
  EXPECT_FALSE(fs::exists(target)) << "nothing was made through the link";
  EXPECT_TRUE(probe.tryLock()) << "the shut-down frees the stand-in";
}

}  // namespace
