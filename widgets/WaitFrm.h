#pragma once
// The small modal box that runs one sweep of the channels that notify changes and waits for
// it: a title, a gauge over their points, and Cancel. It starts the sweep itself (a bus trigger
// included) and ends with Ok when the sweep ends. The result becomes Abort when the instrument
// is lost or in standby (seen at the next 20 ms tick), when the start left the scanner stopped
// (nothing to sweep), when the scanner later stops or goes back to waiting without having
// delivered the sweep, when the sweep module interrupts the waits (an automation client's ABOR
// or close), or when a measured channel did not finish; Cancel after a finished sweep stays
// Cancel. On return the end-of-sweep closure it found is back in place.
#include <cstdint>
#include <string>

#include "calibration/ISweepWaitBox.h"
#include "instrument/ScannerModule.h"
#include "ui/Gauge.h"
#include "ui/Timer.h"
#include "widgets/TouchForm.h"

class TRange;

class TWaitFrm : public TTouchForm {
  Q_OBJECT

 public:
  // silent: no size, no progress, no skin.
  TWaitFrm(QWidget* owner, bool silent, const std::string& title);
  ~TWaitFrm() override;

  ui::Gauge* ProgressBar = nullptr;
  TLbButton* btCancel = nullptr;
  ui::Timer* IndicationTimer = nullptr;
  std::string Title;
  bool Silent = false;
  // The user pressed Cancel (or Escape): the box's Abort for an unfinished sweep is no failure.
  bool UserCancelled = false;

  void IndicationTimerTimer();
  void SweepDone();

 protected:
  void FormPaint() override;

 private:
  void FormShow();
  void FormHide();
  void Layout();

  bool startedStopped_ = false;
  bool closureSaved_ = false;
  uint64_t interrupts_ = 0;
  uint64_t losses_ = 0;
  TScannerModule::TSweepDoneEvent savedClosure_;
};

// The program's wait box: a TWaitFrm over the main window for each run.
class TSweepWaitBox : public ISweepWaitBox {
 public:
  // Also notes in TSweepWaits::LastBoxFailed whether the box ended without its sweep for a
  // reason other than Cancel.
  bool Run(const std::string& caption) override;
};
