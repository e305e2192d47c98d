/*
 * Drives the external power meter on the user-interface thread as a small state machine. Connect
 * gets the drivers for the chosen model through GetDrivers, opens the USB sensor or the GPIB
 * meter, and sets State to Ready. StartMeasure and StartZero set Running, keep the caller's
 * callback, and then advance through steps posted by Then. Each posted step carries Generation, so
 * steps of a cancelled, replaced or disconnected operation do nothing. EndReading and EndZeroing
 * are the exits: they bump Generation, reset Running and hand the kept callback its result at most
 * once.
 */
#include "instrument/PowerMeter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/NumberText.h"
#include "model/Services.h"
#include "platform/Clock.h"
#include "platform/UiDispatcher.h"

// Bound in PowerMeterLibraries.cpp: the drivers of a model from the libraries named in the settings.
bool LoadPowerMeterDrivers(int model, TPowerMeter::TDrivers& drivers, std::string& error);

// Empty by default, in which case GetDrivers falls back to LoadPowerMeterDrivers; once set, it
// serves every meter in place of the library loading.
TPowerMeter::TDriverSource TPowerMeter::DriverSource;

namespace {

constexpr int32_t SensorChannel = 1;
constexpr int64_t PollMs = 10;
// Wait after the GPIB meter's final zeroing command before the zeroing counts as successful.
constexpr int64_t GpibSettleMs = 7000;
// ReadGpib's buffer holds one byte more than this, so the reply can be NUL-terminated.
constexpr uint32_t GpibReplySize = 256;
constexpr uint32_t VisaTimeoutAttribute = 0x3FFF001A;
constexpr uint64_t VisaTimeoutMs = 5000;
constexpr uint16_t RenGotoLocal = 6;
// Highest level, in W, that the reading taken before the GPIB zero command may show; above it the
// zeroing fails.
constexpr double MaxZeroingWatts = 1e-5;

}  // namespace

TPowerMeter::TPowerMeter() { StatusText = TranslateText("Not Ready"); }

TPowerMeter::~TPowerMeter() = default;

void TPowerMeter::Changed() {
  if (OnChange) OnChange(this);
}

void TPowerMeter::SetStatus(const char* english) { StatusText = TranslateText(english); }

// For example, SetModel(5) stores 1, and a value equal to the current model fires no change.
void TPowerMeter::SetModel(int model) {
  if (State != NotReady) return;
  model = std::clamp(model, 0, 1);
  if (model == Model) return;
  Model = model;
  Changed();
}

void TPowerMeter::SetGpibAddress(int address) {
  if (State != NotReady) return;
  address = std::clamp(address, 0, MaxGpibAddress);
  if (address == GpibAddress) return;
  GpibAddress = address;
  Changed();
}

void TPowerMeter::SetGpibBoard(int board) {
  if (State != NotReady) return;
  board = std::clamp(board, 0, MaxGpibBoard);
  if (board == GpibBoard) return;
  GpibBoard = board;
  Changed();
}

std::string TPowerMeter::GetModelText() const {
  switch (Model) {
    case 0: return "R&S NRP-Z";
    case 1: return "R&S NRVS";
    default: return {};
  }
}

// Drivers already held for the current model are reused. Otherwise the source is asked, and a
// success that still leaves the model's driver null counts as a failure. Drivers found are merged
// into Drivers, so a driver of the other model, once had, is kept.
bool TPowerMeter::GetDrivers() {
  if ((Model == 0 && Drivers.Sensor) || (Model == 1 && Drivers.Gpib)) return true;
  TDrivers found;
  std::string error;
  bool ok = DriverSource ? DriverSource(Model, found, error) : LoadPowerMeterDrivers(Model, found, error);
  if (ok && Model == 0 && !found.Sensor) ok = false;
  if (ok && Model == 1 && !found.Gpib) ok = false;
  if (!ok) {
    LastError = error.empty() ? TranslateText("No power meter driver") : error;
    return false;
  }
  if (found.Sensor) Drivers.Sensor = found.Sensor;
  if (found.Gpib) Drivers.Gpib = found.Gpib;
  return true;
}

bool TPowerMeter::Connect() {
  // Ready returns true at once; a running operation or the Zeroing state refuses. Changed fires
  // twice: once for the Connecting status and once for the outcome.
  if (State == Ready) return true;
  if (Running != Idle || State != NotReady) return false;
  LastError.clear();
  SetStatus("Connecting");
  Changed();
  bool ok = false;
  if (GetDrivers()) {
    if (Model == 0) ok = ConnectSensor();
    else if (Model == 1) ok = ConnectGpib();
  }
  if (ok) {
    State = Ready;
    SetStatus("Ready");
  } else {
    SetStatus("Not Ready");
  }
  Changed();
  return ok;
}

bool TPowerMeter::ConnectSensor() {
  IPowerSensorDriver& d = *Drivers.Sensor;
  // Sensor calls fail with a negative result; once Init has succeeded, a failing channel query or
  // averaging set-up closes the handle again.
  if (d.Init("USB::0x0aad::*::*", 1, 1, &DriverHandle) < 0) return false;
  char type[256] = {};
  if (d.ChanInfo(DriverHandle, SensorChannel, "Type", sizeof type, type) < 0 ||
      d.AvgConfigureAvgAuto(DriverHandle, SensorChannel, 3) < 0) {
    d.Close(DriverHandle);
    return false;
  }
  return true;
}

// Writes the text up to its NUL; success is only the driver's zero status.
bool TPowerMeter::GpibWrite(const char* text) {
  uint32_t written = 0;
  return Drivers.Gpib->Write(DriverHandle, reinterpret_cast<const unsigned char*>(text),
                             static_cast<uint32_t>(std::strlen(text)), &written) == 0;
}

bool TPowerMeter::ConnectGpib() {
  IGpibDriver& d = *Drivers.Gpib;
  // Opens the resource manager first, then the instrument by resource name; for example, board 0
  // and address 7 give GPIB0::7::INSTR.
  if (d.OpenDefaultRM(&ResourceManager) != 0) return false;
  const std::string resource =
      "GPIB" + IntToText(GpibBoard) + "::" + IntToText(GpibAddress) + "::INSTR";
  if (d.Open(ResourceManager, resource.c_str(), 0, 0, &DriverHandle) != 0) {
    d.Close(ResourceManager);
    return false;
  }
  // The reply to the first command is read and discarded; a failed write or read fails the
  // connection.
  bool ok = GpibWrite("SP\n");
  if (ok) {
    unsigned char reply[GpibReplySize] = {};
    uint32_t read = 0;
    ok = d.Read(DriverHandle, reply, GpibReplySize, &read) == 0;
  }
  // The && short-circuits, so after the first failing command no later one is sent.
  for (const char* command : {"C1\n", "W4\n", "N1\n", "A0\n", "U1\n", "KF1\n"}) ok = ok && GpibWrite(command);
  ok = ok && d.SetAttribute(DriverHandle, VisaTimeoutAttribute, VisaTimeoutMs) == 0;
  // Any failure after Open closes both the instrument handle and the resource manager, leaving
  // nothing open for the next attempt.
  if (!ok) {
    d.Close(DriverHandle);
    d.Close(ResourceManager);
  }
  return ok;
}

// Closes only the handles of the current model, and only when its driver is present; the GPIB
// meter gets the RenGotoLocal control before its handles close.
void TPowerMeter::CloseHandles() {
  if (Model == 0 && Drivers.Sensor) {
    Drivers.Sensor->Close(DriverHandle);
  } else if (Model == 1 && Drivers.Gpib) {
    Drivers.Gpib->GpibControlREN(DriverHandle, RenGotoLocal);
    Drivers.Gpib->Close(DriverHandle);
    Drivers.Gpib->Close(ResourceManager);
  }
}

void TPowerMeter::Disconnect() {
  if (State == NotReady) return;
  CloseHandles();
  State = NotReady;
  SetStatus("Not Ready");
  Changed();
  if (Running == Idle) return;
  // The operation under way ends with a failure at once, not at its next poll or settle time;
  // none of its steps touches the closed handles.
  ++Generation;
  // Generation was bumped before this post, so older steps are stale while this step carries the
  // new number. EndReading then skips CloseHandles because State is NotReady already.
  Then(0, [this] { Running == Reading ? EndReading(false, 0.0) : EndZeroing(false); });
}

// The step runs only while the meter still exists, no cancel or newer operation has changed
// Generation, and an operation is still running.
void TPowerMeter::Then(int64_t ms, std::function<void()> step) {
  // Waiting here in place would nest every modal run the user starts meanwhile inside the wait,
  // and the reading (with the sweep behind it) could go on only once that window closed.
  const uint64_t generation = Generation;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive, generation, step = std::move(step)] {
        if (alive.expired() || generation != Generation || Running == Idle) return;
        step();
      },
      ms);
}

// State stays as it is. The old caller hears its failure from a post, after the replacing request
// has set itself up.
void TPowerMeter::CancelReading() {
  if (Running != Reading) return;
  ++Generation;
  Running = Idle;
  if (TReadingDone done = std::move(ReadingDone)) {
    ReadingDone = nullptr;
    platform::UiDispatcher::get().post([done = std::move(done)] { done(false, 0.0); });
  }
}

// A running zeroing refuses, a running reading is cancelled, and a meter that fails to connect
// fails at once. In these cases, and for an unknown model, done is called before StartMeasure
// returns.
void TPowerMeter::StartMeasure(double frequencyMHz, TReadingDone done) {
  if (Running == ZeroingRun) {
    if (done) done(false, 0.0);
    return;
  }
  CancelReading();
  if (!Connect()) {
    if (done) done(false, 0.0);
    return;
  }
  ++Generation;
  Running = Reading;
  ReadingDone = std::move(done);
  // For example, 100 MHz becomes 1e8 Hz.
  const double hz = frequencyMHz * 1e6;
  if (Model == 0) {
    ReadSensor(hz);
  } else if (Model == 1) {
    ReadGpib(hz, [this](bool ok, double watts) { EndReading(ok, watts); });
  } else {
    EndReading(false, 0.0);
  }
}

void TPowerMeter::StartMeasureDbm(double frequencyMHz, TReadingDone done) {
  StartMeasure(frequencyMHz, [done = std::move(done)](bool ok, double watts) {
    // For example, 1e-3 W gives 0 dBm. A reading of 0 W gives minus infinity, which isfinite turns
    // into a failure; fabs lets a negative reading still give a level.
    const double dbm = ok ? 10.0 * std::log10(std::fabs(watts) * 1000.0) : 0.0;
    ok = ok && std::isfinite(dbm);
    if (done) done(ok, ok ? dbm : 0.0);
  });
}

// A stale or repeated end does nothing. ReadingDone is moved out before the call, so a callback
// that starts a new reading finds the slot free.
void TPowerMeter::EndReading(bool ok, double watts) {
  if (Running != Reading) return;
  ++Generation;
  Running = Idle;
  if (!ok) {
    // A disconnect during the reading has closed the handles already; otherwise close them
    // here, so the next reading opens them afresh and none is left open twice.
    if (State != NotReady) CloseHandles();
    State = NotReady;
    SetStatus("Not Ready");
    Changed();
  }
  TReadingDone done = std::move(ReadingDone);
  ReadingDone = nullptr;
  if (done) done(ok, ok ? watts : 0.0);
}

void TPowerMeter::ReadSensor(double frequencyHz) {
  IPowerSensorDriver& d = *Drivers.Sensor;
  // NaN falls back to the lowest correction frequency; other values are clamped to 1e7..1.8e10 Hz,
  // so 5 MHz becomes 1e7.
  const double f = std::isnan(frequencyHz) ? 1e7 : std::clamp(frequencyHz, 1e7, 1.8e10);
  d.ChanSetCorrectionFrequency(DriverHandle, SensorChannel, f);
  if (d.ChansInitiate(DriverHandle) < 0) {
    EndReading(false, 0.0);
    return;
  }
  // Each PollSensor call polls once and posts its check PollMs later; the deadline starts from
  // now.
  PollSensor(false, TDeviceDeadline(platform::Clock::get().steadyMs(), ReadingTimeoutMs, PollMs));
}

void TPowerMeter::PollSensor(bool zeroing, TDeviceDeadline deadline, bool afterStall) {
  const auto end = [this, zeroing](bool ok, double watts) { zeroing ? EndZeroing(ok) : EndReading(ok, watts); };
  // Whether the sensor is done; false with a failing driver call.
  const auto poll = [this, zeroing](uint16_t& done) {
    IPowerSensorDriver& d = *Drivers.Sensor;
    return (zeroing ? d.ChansIsZeroingComplete(DriverHandle, &done)
                    : d.ChanIsMeasurementComplete(DriverHandle, SensorChannel, &done)) >= 0;
  };
  // Timed from before the call: a host that stalls inside it stalls the poll too.
  const int64_t polledAtMs = platform::Clock::get().steadyMs();
  uint16_t complete = 0;
  if (!poll(complete)) {
    end(false, 0.0);
    return;
  }
  // Every poll is followed by the poll time, the last one too, before the time limit is checked.
  Then(PollMs, [this, zeroing, deadline, complete, end, poll, polledAtMs, afterStall]() mutable {
    const int64_t nowMs = platform::Clock::get().steadyMs();
    // The host did not run for a while during this poll or just before it: the sensor may have
    // been done within the limit while the program could not look.
    const bool late = nowMs - polledAtMs > 2 * PollMs;
    if (deadline.Over(nowMs)) {
      // After such a stall a sensor seen done, or done by now, passes (asked once more if need
      // be). On time, only a sensor seen done a poll time before the limit answered within it.
      if (!(late || afterStall) || (!complete && (!poll(complete) || !complete))) {
        end(false, 0.0);
        return;
      }
    }
    if (!complete) {
      // The stall seen here is passed on as afterStall, so it still counts at the next check.
      PollSensor(zeroing, deadline, late);
    } else if (zeroing) {
      end(true, 0.0);
    } else {
      double reading = 0;
      const bool ok = Drivers.Sensor->MeassFetchMeasurement(DriverHandle, SensorChannel, &reading) >= 0;
      end(ok, reading);
    }
  });
}

// Skips leading spaces and tabs and one plus sign, which from_chars does not accept, then takes
// the longest number; trailing text is ignored. For example, " +3.2E-01 dBm" gives 0.32. Empty
// text, non-numeric text, inf and nan fail.
bool TPowerMeter::ParseGpibReply(const unsigned char* reply, uint32_t count, double& dbm) {
  const char* p = reinterpret_cast<const char*>(reply);
  const char* end = p + count;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  double value = 0;
  const auto [next, error] = std::from_chars(p, end, value, std::chars_format::general);
  if (error != std::errc() || next == p || !std::isfinite(value)) return false;
  dbm = value;
  return true;
}

void TPowerMeter::ReadGpib(double frequencyHz, std::function<void(bool, double)> then) {
  // Two bytes after the number are kept free for the newline and the NUL; for example, 1e9 Hz
  // gives "DF 1.000000e+09\n".
  char command[64] = "DF ";
  const auto [end, error] =
      std::to_chars(command + 3, command + sizeof command - 2, frequencyHz, std::chars_format::scientific, 6);
  if (error != std::errc()) {
    then(false, 0.0);
    return;
  }
  end[0] = '\n';
  end[1] = '\0';
  GpibWrite(command);
  if (!GpibWrite("X1\n")) {
    then(false, 0.0);
    return;
  }
  // The reply is read one poll time later from a posted step, so a disconnect or a newer operation
  // in between makes it stale.
  Then(PollMs, [this, then = std::move(then)] {
    unsigned char reply[GpibReplySize + 1] = {};
    uint32_t read = 0;
    if (Drivers.Gpib->Read(DriverHandle, reply, GpibReplySize, &read) != 0) {
      then(false, 0.0);
      return;
    }
    // Capping the count keeps the terminator within the one spare byte of the buffer.
    read = std::min(read, GpibReplySize);
    reply[read] = 0;
    double dbm = 0;
    // dBm to W: 0 dBm gives 1e-3 W and 10 dBm gives 1e-2 W; an unparsable reply gives NaN, which
    // fails below.
    const double w = ParseGpibReply(reply, read, dbm) ? std::pow(10.0, dbm * 0.1) * 0.001 : NAN;
    if (!std::isfinite(w)) {
      then(false, 0.0);
      return;
    }
    then(true, w);
  });
}

// As in StartMeasure, refusals and connect failures call done before returning. State Zeroing
// makes Connect and the setters refuse until EndZeroing disconnects.
void TPowerMeter::StartZero(std::function<void(bool ok)> done) {
  if (Running == ZeroingRun) {
    if (done) done(false);
    return;
  }
  CancelReading();
  if (!Connect()) {
    if (done) done(false);
    return;
  }
  ++Generation;
  Running = ZeroingRun;
  ZeroingDone = std::move(done);
  State = Zeroing;
  SetStatus("Zeroing");
  Changed();
  if (Model == 0) {
    if (Drivers.Sensor->ChansZero(DriverHandle) < 0) {
      EndZeroing(false);
    } else {
      PollSensor(true, TDeviceDeadline(platform::Clock::get().steadyMs(), ZeroingTimeoutMs, PollMs));
    }
  } else if (Model == 1) {
    ZeroGpib();
  } else {
    EndZeroing(false);
  }
}

// Running is set to Idle before Disconnect, so Disconnect only closes the handles and posts
// nothing; a failure then replaces the Not Ready status with Error.
void TPowerMeter::EndZeroing(bool ok) {
  if (Running != ZeroingRun) return;
  ++Generation;
  Running = Idle;
  Disconnect();
  if (!ok) {
    SetStatus("Error");
    Changed();
  }
  std::function<void(bool)> done = std::move(ZeroingDone);
  ZeroingDone = nullptr;
  if (done) done(ok);
}

// The steps run in order: AV3, one reading at 1 GHz, A0, the MaxZeroingWatts check, O1, then
// GpibSettleMs before success. Any failing step ends the zeroing with a failure, and a reading
// that is too high stops it before O1 is sent.
void TPowerMeter::ZeroGpib() {
  if (!GpibWrite("AV3\n")) {
    EndZeroing(false);
    return;
  }
  ReadGpib(1e9, [this](bool ok, double watts) {
    if (!ok || !GpibWrite("A0\n") || watts > MaxZeroingWatts || !GpibWrite("O1\n")) {
      EndZeroing(false);
      return;
    }
    Then(GpibSettleMs, [this] { EndZeroing(true); });
  });
}
