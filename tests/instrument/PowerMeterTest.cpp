/*
 * Drives TPowerMeter over fake sensor and GPIB drivers on a fake clock and a manual UI queue,
 * checking its state changes, the driver calls and bytes it makes, its timeouts, and that each
 * handle it opens is closed. The fixture installs a DriverSource that hands the same
 * FakePowerDrivers object out as both the sensor and the GPIB driver, and records StatusText at
 * every OnChange. Readings and zeroing finish through a callback: Measure, MeasureDbm and Zero
 * start the operation, then RunUntil moves the clock on 10 ms at a time and runs what came due
 * until the callback has fired. Tests set faults through the fake's Status map, CompleteAtMs and
 * Replies before calling the meter.
 */
#include "instrument/PowerMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/instrument/ScannerSupport.h"
#include "tests/instrument/FakePowerDrivers.h"

namespace {

// The meter over the fake drivers, with a fake clock and the manual waiter.
struct PowerMeterFake : ::testing::Test {
  scannertest::TFakeUi fakeUi;
  FakePowerDrivers drivers;
  // Saved here and put back in the destructor, so the lambda capturing this fixture never outlives
  // it.
  TPowerMeter::TDriverSource savedSource = TPowerMeter::DriverSource;
  TPowerMeter meter;
  std::vector<std::string> events;  // status text at every OnChange

  PowerMeterFake() {
    // Returning true with both pointers set means the drivers are available whichever model is
    // chosen; the tests then read every call from one fake.
    TPowerMeter::DriverSource = [this](int, TPowerMeter::TDrivers& d, std::string&) {
      d.Sensor = &drivers;
      d.Gpib = &drivers;
      return true;
    };
    // Checking the sender catches an event raised with the wrong meter.
    meter.OnChange = [this](TPowerMeter* sender) {
      EXPECT_EQ(sender, &meter);
      events.push_back(sender->StatusText);
    };
  }
  ~PowerMeterFake() override { TPowerMeter::DriverSource = savedSource; }

  // Clearing events drops the change event SetModel raised, so tests see only what comes after.
  void UseGpib() {
    meter.SetModel(1);
    events.clear();
  }

  // The operation's waits go on from posted steps: onStep (a handler's chance to act while the
  // operation waits), then the clock on by 10 ms and what came due run, until the operation has
  // ended (at most 20 s of the clock).
  std::function<void()> onStep;
  // The first runPending runs work already posted before any time passes; the loop then gives the
  // operation at most 2000 steps of 10 ms.
  void RunUntil(const bool& ended) {
    fakeUi.ui.runPending();
    for (int64_t ms = 0; !ended && ms < 20000; ms += 10) {
      if (onStep) onStep();
      fakeUi.clock.advanceMs(10);
      fakeUi.ui.runPending();
    }
    ASSERT_TRUE(ended) << "the operation never ended";
  }
  // atMs keeps the fake clock's time when the callback fired, -1 until it does.
  struct TEnd {
    bool ended = false;
    bool ok = false;
    double value = 0;
    int64_t atMs = -1;
  };
  // The callback holds end by reference, so end must live until the operation has ended; a second
  // call is reported as a failure.
  IPowerMeter::TReadingDone Into(TEnd& end) {
    return [&end](bool ok, double value) {
      EXPECT_FALSE(end.ended) << "ended twice";
      end = {true, ok, value, platform::Clock::get().steadyMs()};
    };
  }
  // On failure watts is left as it was, so callers see no half-read value.
  bool Measure(double& watts, double mhz) {
    TEnd end;
    meter.StartMeasure(mhz, Into(end));
    RunUntil(end.ended);
    if (end.ok) watts = end.value;
    return end.ok;
  }
  bool MeasureDbm(double& dbm, double mhz) {
    TEnd end;
    meter.StartMeasureDbm(mhz, Into(end));
    RunUntil(end.ended);
    if (end.ok) dbm = end.value;
    return end.ok;
  }
  // The end time is kept in zeroEndedAtMs for the tests that check how long zeroing took.
  bool Zero() {
    TEnd end;
    meter.StartZero([&end](bool ok) { end = {true, ok, 0, platform::Clock::get().steadyMs()}; });
    RunUntil(end.ended);
    zeroEndedAtMs = end.atMs;
    return end.ok;
  }
  int64_t zeroEndedAtMs = -1;
};

// The setters clamp: address 40 becomes 31 and -1 becomes 0, board 9 becomes 7, model 5 becomes 1,
// giving four events; a setter that changes nothing raises none.
TEST_F(PowerMeterFake, SettersClampAndAreIgnoredWhileConnected) {
  meter.SetGpibAddress(40);
  EXPECT_EQ(meter.GpibAddress, 31);
  meter.SetGpibAddress(-1);
  EXPECT_EQ(meter.GpibAddress, 0);
  meter.SetGpibBoard(9);
  EXPECT_EQ(meter.GpibBoard, 7);
  meter.SetModel(5);
  EXPECT_EQ(meter.Model, 1);
  EXPECT_EQ(meter.GetModelText(), "R&S NRVS");
  EXPECT_EQ(events.size(), 4u);
  meter.SetGpibAddress(0);  // unchanged: no event
  EXPECT_EQ(events.size(), 4u);

  // Once connected each setter is ignored entirely: values keep 0, 1 and 7 and no event fires.
  ASSERT_TRUE(meter.Connect());
  events.clear();
  meter.SetGpibAddress(12);
  meter.SetModel(0);
  meter.SetGpibBoard(1);
  EXPECT_EQ(meter.GpibAddress, 0);
  EXPECT_EQ(meter.Model, 1);
  EXPECT_EQ(meter.GpibBoard, 7);
  EXPECT_TRUE(events.empty());
}

TEST_F(PowerMeterFake, StateTable) {
  EXPECT_EQ(meter.StatusText, "Not Ready");
  ASSERT_TRUE(meter.Connect());
  EXPECT_EQ(meter.GetState(), IPowerMeter::Ready);
  EXPECT_EQ((std::vector<std::string>{"Connecting", "Ready"}), events);
  events.clear();
  EXPECT_TRUE(meter.Connect());  // already ready: nothing fires
  EXPECT_TRUE(events.empty());
  meter.Disconnect();
  EXPECT_EQ(meter.GetState(), IPowerMeter::NotReady);
  EXPECT_EQ((std::vector<std::string>{"Not Ready"}), events);
  events.clear();
  meter.Disconnect();  // not ready: nothing
  EXPECT_TRUE(events.empty());

  // A negative Init status fails the connect after it has announced Connecting, and leaves no
  // handle open.
  drivers.Status["Init"] = -1;
  EXPECT_FALSE(meter.Connect());
  EXPECT_EQ((std::vector<std::string>{"Connecting", "Not Ready"}), events);
  EXPECT_TRUE(drivers.OpenHandles.empty());

  // A positive sensor status counts as a warning, unlike the GPIB path, where any non-zero status
  // fails.
  drivers.Status["Init"] = 5;  // a warning still connects
  EXPECT_TRUE(meter.Connect());
  meter.Disconnect();

  // A failed fetch during a reading drops the meter to NotReady and closes the session it had
  // opened.
  drivers.Status["MeassFetchMeasurement"] = -3;
  ASSERT_TRUE(meter.Connect());
  events.clear();
  double w = 0;
  EXPECT_FALSE(Measure(w, 1000));
  EXPECT_EQ(meter.GetState(), IPowerMeter::NotReady);
  EXPECT_EQ((std::vector<std::string>{"Not Ready"}), events);
  EXPECT_TRUE(drivers.OpenHandles.empty());
}

TEST_F(PowerMeterFake, SensorConnectFailuresCloseWhatOpened) {
  for (const char* call : {"ChanInfo", "AvgConfigureAvgAuto"}) {
    FakePowerDrivers fresh;
    drivers.Status.clear();
    drivers.Status[call] = -7;
    EXPECT_FALSE(meter.Connect()) << call;
    EXPECT_TRUE(drivers.OpenHandles.empty()) << call;
  }
  // The sensor path opens by a USB resource pattern; ClosedUnopened counts closes of handles that
  // were never opened and must stay zero.
  EXPECT_EQ(drivers.Resource, "USB::0x0aad::*::*");
  EXPECT_EQ(drivers.ClosedUnopened, 0);
}

// Each requested frequency is clamped to the sensor's correction range before it is sent: 5 MHz
// becomes 1e7 Hz, 20000 MHz becomes 1.8e10 Hz, and 1000 MHz passes as 1e9 Hz.
TEST_F(PowerMeterFake, SensorFrequencyIsClampedToItsRange) {
  const struct { double mhz, hz; } cases[] = {{5, 1e7}, {20000, 1.8e10}, {1000, 1e9}};
  for (const auto& c : cases) {
    double w = 0;
    ASSERT_TRUE(Measure(w, c.mhz));
    EXPECT_DOUBLE_EQ(drivers.CorrectionHz, c.hz) << c.mhz;
    EXPECT_DOUBLE_EQ(w, 1e-6);
  }
}

TEST_F(PowerMeterFake, SensorReadingTimesOutAfterSevenSeconds) {
  // The clock restarts at 0 for each case, so CompleteAtMs counts from the start of the reading:
  // done at 6980 ms is seen in time, done at 6995 ms is not.
  const struct { int64_t completeAt; bool ok; } cases[] = {{6980, true}, {6995, false}};
  for (const auto& c : cases) {
    fakeUi.clock.setMs(0);
    drivers.CompleteAtMs = c.completeAt;
    double w = 0;
    EXPECT_EQ(Measure(w, 1000), c.ok) << c.completeAt;
  }
  EXPECT_TRUE(drivers.OpenHandles.size() <= 1u);
}

// The host stops running the program for a while (a loaded machine) while the sensor does its
// part: a sensor done within its limit passes, wherever the stall falls; one never done still
// fails, later by the stall at most.
TEST_F(PowerMeterFake, SensorDoneWithinItsLimitOutlastsAHostStall) {
  // Each case stalls from 1000 ms before the limit; a sensor done 500 ms before the limit must
  // pass even when the stall runs the clock past the limit, and a stall of 985 ms ends 15 ms
  // before it.
  struct TCase {
    const char* what;
    bool zeroing;
    bool insidePoll;  // the stall inside the driver's completion poll, else between two polls
    int64_t stallAtMs, stallMs;
    int64_t doneAtMs;  // -1: never
  };
  const auto limit = [](bool zeroing) { return zeroing ? TPowerMeter::ZeroingTimeoutMs : TPowerMeter::ReadingTimeoutMs; };
  std::vector<TCase> cases;
  for (const bool zeroing : {false, true}) {
    const int64_t l = limit(zeroing);
    cases.push_back({"stalled inside the poll across the limit", zeroing, true, l - 1000, 2000, l - 500});
    cases.push_back({"stalled inside the poll, past the limit by far", zeroing, true, l - 1000, l, l - 500});
    cases.push_back({"stalled between polls, the stall ending just before the limit", zeroing, false, l - 1000, 985, l - 500});
    cases.push_back({"stalled between polls across the limit", zeroing, false, l - 1000, 2000, l - 500});
    cases.push_back({"never done, stalled inside the poll", zeroing, true, l - 1000, 2000, -1});
    cases.push_back({"never done, stalled between polls", zeroing, false, l - 1000, 985, -1});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.zeroing ? "zeroing, " : "reading, ") + c.what);
    fakeUi.clock.setMs(0);
    // Never done is a completion time the clock cannot reach.
    drivers.CompleteAtMs = c.doneAtMs < 0 ? std::numeric_limits<int64_t>::max() : c.doneAtMs;
    bool stalled = false;
    // Jumps the clock forward once, the first time it is called at or after stallAtMs, as a host
    // that stopped running the program would see.
    const auto stallOnce = [&] {
      if (stalled || platform::Clock::get().steadyMs() < c.stallAtMs) return;
      stalled = true;
      fakeUi.clock.advanceMs(c.stallMs);
    };
    // Inside the poll the stall runs from the fake driver's poll hook; between polls it runs from
    // the fixture's step, while no driver call is under way.
    drivers.DuringPoll = c.insidePoll ? std::function<void()>(stallOnce) : nullptr;
    onStep = c.insidePoll ? nullptr : std::function<void()>(stallOnce);
    double w = 0;
    const bool ok = c.zeroing ? Zero() : Measure(w, 1000);
    EXPECT_TRUE(stalled);
    EXPECT_EQ(ok, c.doneAtMs >= 0);
    // A zeroing that never completes must still fail by the limit plus the stall plus 100 ms of
    // steps.
    if (c.doneAtMs < 0 && c.zeroing) {
      EXPECT_LE(zeroEndedAtMs, limit(true) + c.stallMs + 100) << "the failure came this late";
    }
  }
  drivers.DuringPoll = nullptr;
  onStep = nullptr;
}

// For model 1, connect opens the GPIB resource and writes the setup commands in a fixed order; a
// reading sends the frequency in Hz, 1000 MHz as 1.000000e+09.
TEST_F(PowerMeterFake, GpibConnectReadingAndDisconnectBytes) {
  UseGpib();
  ASSERT_TRUE(meter.Connect());
  EXPECT_EQ(drivers.Resource, "GPIB0::7::INSTR");
  EXPECT_EQ((std::vector<std::string>{"SP\n", "C1\n", "W4\n", "N1\n", "A0\n", "U1\n", "KF1\n"}), drivers.Written);
  EXPECT_EQ(drivers.Attributes[0x3FFF001A], 5000u);
  drivers.Written.clear();
  double dbm = 0;
  ASSERT_TRUE(MeasureDbm(dbm, 1000));
  // The fake replies -30 dBm; as watts that is 10^(-30/10) mW, i.e. 1e-6 W, which the plain
  // reading returns.
  EXPECT_NEAR(dbm, -30.0, 1e-12);
  EXPECT_EQ((std::vector<std::string>{"DF 1.000000e+09\n", "X1\n"}), drivers.Written);
  double w = 0;
  ASSERT_TRUE(Measure(w, 1000));
  EXPECT_NEAR(w, 1e-6, 1e-18);
  meter.Disconnect();
  EXPECT_EQ((std::vector<uint16_t>{6}), drivers.RenModes);
  EXPECT_TRUE(drivers.OpenHandles.empty());
  EXPECT_EQ(drivers.ClosedUnopened, 0);
}

// Each listed call is failed in turn with -1 and with 1; any non-zero GPIB status must fail the
// connect and close every handle opened so far.
TEST_F(PowerMeterFake, GpibEveryNonZeroStatusFails) {
  UseGpib();
  for (const char* call : {"OpenDefaultRM", "Open", "Write:SP\n", "Read", "Write:KF1\n", "SetAttribute"}) {
    for (int32_t status : {-1, 1}) {
      drivers.Status.clear();
      drivers.Status[call] = status;
      EXPECT_FALSE(meter.Connect()) << call << status;
      EXPECT_TRUE(drivers.OpenHandles.empty()) << call << status;
    }
  }
  EXPECT_EQ(drivers.ClosedUnopened, 0);
}

// The reply parser accepts a number with leading spaces, a trailing CR LF or unit text, and
// refuses empty or blank replies, non-numbers, 1e999, nan, inf, and 256 digits.
TEST_F(PowerMeterFake, GpibGarbledRepliesFailTheReading) {
  UseGpib();
  const struct { std::string reply; bool ok; double dbm; } cases[] = {
      {"", false, 0},          {"   ", false, 0}, {"garbage", false, 0}, {"-30.00E+00\r\n", true, -30},
      {"1e999", false, 0},     {"nan", false, 0},  {"inf", false, 0},     {std::string(256, '7'), false, 0},
      {" +12.5 dBm", true, 12.5},
  };
  for (const auto& c : cases) {
    // A failed reading disconnects, so each case connects again; the connect reads the fake's
    // first reply itself.
    ASSERT_TRUE(meter.Connect());  // its own reply read first
    drivers.Replies = {c.reply};
    double dbm = 99;
    EXPECT_EQ(MeasureDbm(dbm, 1000), c.ok) << c.reply;
    if (c.ok) {
      EXPECT_NEAR(dbm, c.dbm, 1e-9) << c.reply;
    }
  }
  // The fake reports more bytes read than the buffer holds; the reading must fail rather than
  // parse past its buffer.
  drivers.ClaimExtra = 1000;  // a driver claiming more than it was asked for
  ASSERT_TRUE(meter.Connect());
  drivers.Replies = {std::string(256, '1')};
  double dbm = 0;
  EXPECT_FALSE(MeasureDbm(dbm, 1000));
  EXPECT_LE(drivers.OpenHandles.size(), 2u);
}

// 5000 random replies of up to 256 characters from a number-like alphabet; a fixed seed makes
// every run test the same inputs.
TEST_F(PowerMeterFake, GpibReplyParserSurvivesRandomInput) {
  std::mt19937 rng(7);
  std::vector<unsigned char> bytes(300);
  for (int i = 0; i < 5000; ++i) {
    const uint32_t n = rng() % 257;
    for (uint32_t k = 0; k < n; ++k) bytes[k] = static_cast<unsigned char>("0123456789.eE+- \r\nx"[rng() % 19]);
    // Copying exactly n bytes puts any read past the count outside the allocation, where memory
    // checkers can catch it.
    std::vector<unsigned char> exact(bytes.begin(), bytes.begin() + n);  // no slack past the count
    double dbm = 0;
    if (TPowerMeter::ParseGpibReply(exact.data(), n, dbm)) {
      EXPECT_TRUE(std::isfinite(dbm));
    }
  }
}

// The first zeroing reads -10 dBm, sees a signal at the input and refuses before writing O1,
// leaving the meter NotReady with status Error.
TEST_F(PowerMeterFake, GpibZeroingRefusesASignalAndSucceedsWithout) {
  UseGpib();
  drivers.Replies = {"-10.0\r\n"};  // the connect's SP reply is read first
  drivers.Replies.push_front("ok");
  EXPECT_FALSE(Zero());
  EXPECT_EQ(meter.StatusText, "Error");
  EXPECT_EQ(meter.GetState(), IPowerMeter::NotReady);
  EXPECT_EQ(std::count(drivers.Written.begin(), drivers.Written.end(), "O1\n"), 0);
  EXPECT_TRUE(drivers.OpenHandles.empty());

  drivers.Written.clear();
  events.clear();
  const int64_t startMs = fakeUi.clock.steadyMs();
  // With no signal the zeroing connects, measures once, then writes A0 and O1 and disconnects
  // after the settle time.
  EXPECT_TRUE(Zero());
  EXPECT_EQ(meter.StatusText, "Not Ready");
  EXPECT_EQ((std::vector<std::string>{"SP\n", "C1\n", "W4\n", "N1\n", "A0\n", "U1\n", "KF1\n", "AV3\n",
                                      "DF 1.000000e+09\n", "X1\n", "A0\n", "O1\n"}),
            drivers.Written);
  // The reply is read one poll after the request, and the meter settles 7 s after the last write.
  EXPECT_EQ(zeroEndedAtMs - startMs, 10 + 7000);
  EXPECT_EQ((std::vector<std::string>{"Connecting", "Ready", "Zeroing", "Not Ready"}), events);
}

// A completion at 500 ms is within the zeroing limit; one at 10005 ms is not, and the timeout
// leaves status Error and no handle open.
TEST_F(PowerMeterFake, SensorZeroingPollsAndTimesOut) {
  drivers.CompleteAtMs = 500;
  EXPECT_TRUE(Zero());
  EXPECT_EQ(meter.StatusText, "Not Ready");
  fakeUi.clock.setMs(0);
  drivers.CompleteAtMs = 10005;
  EXPECT_FALSE(Zero());
  EXPECT_EQ(meter.StatusText, "Error");
  EXPECT_TRUE(drivers.OpenHandles.empty());
}

// Two failed readings in a row must not pile up sessions: at most one handle stays open.
TEST_F(PowerMeterFake, FailedMeasureThenAnotherLeavesAtMostOneHandle) {
  drivers.Status["ChansInitiate"] = -1;
  double w = 0;
  EXPECT_FALSE(Measure(w, 100));
  EXPECT_FALSE(Measure(w, 100));
  EXPECT_LE(drivers.OpenHandles.size(), 1u);
  EXPECT_EQ(drivers.ClosedUnopened, 0);
}

// A disconnect from a handler during each wait ends the operation at once, with no further
// driver call.
TEST_F(PowerMeterFake, DisconnectInsideAWaitFailsWithNoFurtherCall) {
  // Each model with a reading and a zeroing; the step handler disconnects the first time it finds
  // the meter busy.
  struct Case { int model; bool zero; };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
    meter.SetModel(c.model);
    fakeUi.clock.setMs(0);
    drivers.CompleteAtMs = 1000000;
    size_t callsAtDisconnect = 0;
    int64_t disconnectedAtMs = -1;
    onStep = [&] {
      // For GPIB zeroing the disconnect waits for O1, so it falls in the settle wait rather than
      // the measurement.
      if (c.model == 1 && c.zero && drivers.Written.back() != "O1\n") return;  // the settle wait
      if (meter.GetState() == IPowerMeter::NotReady) return;
      meter.Disconnect();
      callsAtDisconnect = drivers.Calls.size();
      disconnectedAtMs = fakeUi.clock.steadyMs();
    };
    double w = 0;
    const bool ok = c.zero ? Zero() : Measure(w, 100);
    onStep = nullptr;
    EXPECT_FALSE(ok) << c.model << c.zero;
    EXPECT_NE(callsAtDisconnect, 0u);
    EXPECT_EQ(drivers.Calls.size(), callsAtDisconnect) << c.model << c.zero;
    // The operation must end within one 10 ms step of the disconnect, with no driver call after
    // it.
    EXPECT_LE(fakeUi.clock.steadyMs() - disconnectedAtMs, 10) << c.model << c.zero;
    EXPECT_FALSE(meter.IsBusy());
    EXPECT_TRUE(drivers.OpenHandles.empty());
    EXPECT_EQ(drivers.CallsOnClosed, 0);
    EXPECT_EQ(drivers.ClosedUnopened, 0);
  }
}

// A request made while an operation waits: a reading or a zeroing ends a running reading with a
// failure (the meter stays ready) and runs in its place; a reading asked for while zeroing runs
// fails at once and leaves the zeroing alone.
TEST_F(PowerMeterFake, ANewerRequestEndsARunningReadingAndAReadingWhileZeroingFails) {
  // The first request runs, the second arrives while it waits; firstOk and secondOk are the
  // outcomes the meter must give each.
  struct Case {
    int model;
    bool firstZero, secondZero;
    bool firstOk, secondOk;
  };
  const Case cases[] = {
      {0, false, false, false, true}, {1, false, false, false, true}, {0, false, true, false, true},
      {1, false, true, false, true},  {0, true, false, true, false},  {1, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + std::to_string(c.firstZero) + std::to_string(c.secondZero));
    meter.SetModel(c.model);
    fakeUi.clock.setMs(0);
    drivers.CompleteAtMs = 200;
    TEnd first, second;
    const auto start = [this](bool zero, TEnd& end) {
      if (zero) {
        meter.StartZero([&end](bool ok) { end = {true, ok, 0, platform::Clock::get().steadyMs()}; });
      } else {
        meter.StartMeasure(100, Into(end));
      }
    };
    start(c.firstZero, first);
    // Running the posted work puts the first operation under way before the second request
    // arrives.
    fakeUi.ui.runPending();
    ASSERT_FALSE(first.ended);
    start(c.secondZero, second);
    if (!c.firstZero) {
      // A second request replacing a reading takes over the state at once.
      EXPECT_EQ(meter.GetState(), c.secondZero ? IPowerMeter::Zeroing : IPowerMeter::Ready);
    }
    RunUntil(first.ended);
    RunUntil(second.ended);
    EXPECT_EQ(first.ok, c.firstOk);
    EXPECT_EQ(second.ok, c.secondOk);
    if (c.firstZero) {
      // A reading refused during zeroing ends at clock time 0, before any time passes.
      EXPECT_EQ(second.atMs, 0) << "refused at once";
    }
    EXPECT_FALSE(meter.IsBusy());
    meter.Disconnect();
    EXPECT_TRUE(drivers.OpenHandles.empty());
    EXPECT_EQ(drivers.CallsOnClosed, 0);
    EXPECT_EQ(drivers.ClosedUnopened, 0);
  }
}

}  // namespace
