#pragma once
// The external power meter: a USB sensor (model 0) or a GPIB meter (model 1), reached through
// the driver interfaces of PowerMeterDriver.h. It connects, zeroes and reads the sensor for the
// channel's power-meter mode and the power meter dialog. Everything runs on the user-interface
// thread. A reading or a zeroing is started and ends later: its polls and settle times go on
// from delayed posts, so the window and whatever the user opens meanwhile run freely, and the
// caller goes on from the operation's end. A disconnect ends the running operation with a
// failure; a newer reading or a zeroing ends a running reading with a failure (the meter stays
// as it is) and takes its place; a reading asked for while zeroing runs fails.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "instrument/DeviceDeadline.h"
#include "instrument/PowerMeterDriver.h"
#include "model/IPowerMeter.h"

class TPowerMeter : public IPowerMeter {
 public:
  // How long a sensor's reading and its zeroing may take.
  static constexpr int64_t ReadingTimeoutMs = 7000;
  static constexpr int64_t ZeroingTimeoutMs = 10000;
  // The drivers of one model; the one the model does not use may stay null.
  struct TDrivers {
    IPowerSensorDriver* Sensor = nullptr;
    IGpibDriver* Gpib = nullptr;
  };
  // Gives the drivers for a model, or false with a message. Empty: the driver libraries named
  // in the settings are loaded (and kept for the run).
  using TDriverSource = std::function<bool(int model, TDrivers& drivers, std::string& error)>;
  static TDriverSource DriverSource;

  TPowerMeter();
  ~TPowerMeter() override;
  TPowerMeter(const TPowerMeter&) = delete;
  TPowerMeter& operator=(const TPowerMeter&) = delete;

  // Ignored unless not ready; the value is clamped (model 0..1, address 0..31, board 0..7).
  void SetModel(int model);
  void SetGpibAddress(int address);
  void SetGpibBoard(int board);
  static constexpr int MaxGpibAddress = 31;
  static constexpr int MaxGpibBoard = 7;

  bool Connect() override;
  void Disconnect() override;
  // Zeroes the sensor; done(ok) comes once it has ended, the meter then disconnected.
  void StartZero(std::function<void(bool ok)> done);
  // One reading in W at the frequency in MHz; done(ok, watts) comes once it has ended.
  void StartMeasure(double frequencyMHz, TReadingDone done);
  void StartMeasureDbm(double frequencyMHz, TReadingDone done) override;
  // True while a reading or a zeroing runs.
  bool IsBusy() const { return Running != Idle; }
  int GetState() const override { return State; }

  std::string GetModelText() const;

  int Model = 0;
  int GpibBoard = 0;
  int GpibAddress = 7;
  std::function<void(TPowerMeter*)> OnChange;
  uint32_t ResourceManager = 0;
  uint32_t DriverHandle = 0;
  std::string StatusText;
  int State = NotReady;
  // What made the last connection fail when a driver could not be had (empty otherwise).
  std::string LastError;

  // The reply of the GPIB meter as a level in dBm: its leading finite number, or false.
  static bool ParseGpibReply(const unsigned char* reply, uint32_t count, double& dbm);

 private:
  void Changed();
  void SetStatus(const char* english);
  bool GetDrivers();
  bool ConnectSensor();
  bool ConnectGpib();
  void CloseHandles();
  bool GpibWrite(const char* text);

  enum TRunning { Idle, Reading, ZeroingRun };
  // Ends a running reading for a newer request: its caller hears a failure, the meter stays.
  void CancelReading();
  // Runs step ms later from the user-interface queue, unless the operation has ended or been
  // replaced (or the meter disconnected, or gone) by then.
  void Then(int64_t ms, std::function<void()> step);
  // The steps of a reading and of a zeroing.
  void ReadSensor(double frequencyHz);
  void PollSensor(bool zeroing, TDeviceDeadline deadline, bool afterStall = false);
  // The GPIB meter is asked for a reading now and read PollMs later; then(ok, watts).
  void ReadGpib(double frequencyHz, std::function<void(bool, double)> then);
  void ZeroGpib();
  // Ends the running operation: a failed reading closes the meter, a zeroing always does.
  void EndReading(bool ok, double watts);
  void EndZeroing(bool ok);

  TDrivers Drivers;
  TRunning Running = Idle;
  TReadingDone ReadingDone;
  std::function<void(bool)> ZeroingDone;
  // The number of the running operation: a step posted for an older one is stale.
  uint64_t Generation = 0;
  // Steps posted for later hold it weakly: they do nothing once the meter is gone.
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
};
