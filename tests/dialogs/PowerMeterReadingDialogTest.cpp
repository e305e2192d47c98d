// The channel's power-meter mode in the running main window, on an emulated instrument and the
// scripted sensor, with a dialog the user opens while the sensor reads a point: the dialog holds
// nothing, the reading ends on time and the sweep steps on through the points while the dialog
// is still on the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogOpenDuringWaitRig.h"
#include "common/PowerMeterBench.h"
#include "dialogs/channel/StimulusDialog.h"
#include "instrument/EmulatorBackend.h"
#include "instrument/FakePowerDrivers.h"
#include "instrument/PowerMeter.h"
#include "platform/UsbBackend.h"
#include "traces/TraceCodes.h"
#include "widgets/RightPanel.h"

namespace {

// The scripted sensor, each reading taking ReadingMs of the clock; the start and the end of
// every reading are logged on the clock, and the first start calls OnFirstReading.
class TimedSensor : public FakePowerDrivers {
 public:
  static constexpr int64_t ReadingMs = 300;
  int32_t ChansInitiate(uint32_t handle) override {
    const int64_t now = platform::Clock::get().steadyMs();
    CompleteAtMs = now + ReadingMs;
    Started.push_back(now);
    if (Started.size() == 1 && OnFirstReading) OnFirstReading();
    return FakePowerDrivers::ChansInitiate(handle);
  }
  int32_t MeassFetchMeasurement(uint32_t handle, int32_t channel, double* watts) override {
    Fetched.push_back(platform::Clock::get().steadyMs());
    return FakePowerDrivers::MeassFetchMeasurement(handle, channel, watts);
  }
  std::vector<int64_t> Started, Fetched;
  std::function<void()> OnFirstReading;
};

// The power-meter mode needs an instrument: the emulator plays one outside the demonstration.
// The sensor is the scripted one, reached through the program's meter.
struct TimedPowerMeterBench : testenv::PowerMeterBench<TimedSensor> {
  TimedPowerMeterBench() { instrument.SetSleeper([](int) {}); }
  TPowerMeter meter;
};

// The Stimulus key is clicked as the sensor starts its first reading; the dialog stays open for
// two seconds of the clock.
TEST_F(DialogOpenDuringClientWaitHoldsNothing, PowerMeterReadingAndSweepComeOnTimeWithADialogOpen) {
  auto bench = std::make_shared<TimedPowerMeterBench>();
  behind = bench;
  TimedSensor& sensor = bench->sensor;
  services->PowerMeter = &bench->meter;
  repliesOnThreads = true;
  Start("");
  TScanner& scanner = ScannerModule->GetScanner();
  clock.advanceMs(EmulatorBackend::kNoticeDelayMs);  // the instrument comes back running
  for (int ms = 0; ms < 10000 && !(scanner.Connected && !scanner.IsConnecting()); ms += 10) Step();
  ASSERT_TRUE(scanner.Connected);
  if (scanner.GetStandby()) ClickKey(TRightPanel::kRunStandby);
  for (int ms = 0; ms < 2000 && scanner.IsWaiting(); ms += 10) Step();
  ASSERT_FALSE(scanner.GetStandby());

  bool opened = false, openAtFirstEnd = false;
  size_t readingsWhileOpen = 0;
  int pointWhenOpened = -1, pointWhenClosing = -1;
  sensor.OnFirstReading = [this] { queue.post([this] { ClickKey(TRightPanel::kStimulus); }); };
  driver.OnNextModal([&](ui::Form& form) {
    auto* dialog = dynamic_cast<TStimulusFrm*>(&form);
    ASSERT_NE(nullptr, dialog) << form.metaObject()->className();
    opened = true;
    pointWhenOpened = Channel().PowerMeterPoint;
    const size_t fetchedBefore = sensor.Fetched.size();
    for (int ms = 0; ms < 2000; ms += 10) {
      Step();
      if (sensor.Fetched.size() == 1 && fetchedBefore == 0 && !openAtFirstEnd) openAtFirstEnd = dialog->isVisible();
    }
    readingsWhileOpen = sensor.Fetched.size() - fetchedBefore;
    pointWhenClosing = Channel().PowerMeterPoint;
    driver.Press(*dialog->btOk);
  });
  // The channel's one trace shows the sensor's power: the sweep reads one point per pass.
  Trace().SetMeasMode(tracecodes::Power);
  ASSERT_TRUE(Channel().PowerMeterMode);
  for (int ms = 0; ms < 5000 && !opened; ms += 10) Step();
  driver.ClearModalActions();
  ASSERT_TRUE(opened);
  ASSERT_FALSE(sensor.Started.empty());
  ASSERT_FALSE(sensor.Fetched.empty());
  EXPECT_TRUE(openAtFirstEnd) << "the reading ended while the dialog stayed open";
  // The first reading's own time, to the poll.
  EXPECT_GE(sensor.Fetched[0] - sensor.Started[0], TimedSensor::ReadingMs);
  EXPECT_LE(sensor.Fetched[0] - sensor.Started[0], TimedSensor::ReadingMs + 20);
  // Two seconds hold several readings of 300 ms: the sweep went on point by point.
  EXPECT_GE(readingsWhileOpen, 3u);
  EXPECT_GE(pointWhenClosing - pointWhenOpened, 3);
  EXPECT_DOUBLE_EQ(-30.0, Channel().GetPointPowerReading(0)) << "1 uW read at the first point";
  Trace().SetMeasMode(tracecodes::S11);
  scanner.StopSweep();
}

}  // namespace
