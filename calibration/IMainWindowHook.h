#pragma once
// What the long transfers of the calibration module need of the main window: it is disabled
// while a transfer runs. The main window provides it; tests install fakes.
class IMainWindowHook {
 public:
  virtual ~IMainWindowHook() = default;
  virtual void SetMainWindowEnabled(bool enabled) = 0;
};
