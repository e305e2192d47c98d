#pragma once
// The external power meter as the channel's power-meter mode uses it. The instrument layer's
// power meter implements it; program start installs it in the service registry.

#include <functional>

class IPowerMeter {
 public:
  enum State { NotReady = 0, Ready = 1, Zeroing = 2 };

  virtual ~IPowerMeter() = default;
  // Opens the sensor; true when it is ready.
  virtual bool Connect() = 0;
  virtual void Disconnect() = 0;
  // done(ok, value): the end of a reading; the value is valid only when ok.
  using TReadingDone = std::function<void(bool ok, double value)>;
  // Starts one reading in dBm at the frequency (MHz); done comes once it has ended, from a later
  // step of the user-interface queue (or at once, before this returns, when nothing can be read).
  virtual void StartMeasureDbm(double frequencyMHz, TReadingDone done) = 0;
  virtual int GetState() const = 0;
};
