/*
 * Builds the parts that the user and the system calibration dialogs share: the kit row, the three
 * standard presses with their squares and their placement, and it runs a measurement when a press
 * is hit. The destructor calls ReleaseHooks as well, so the hooks are handed back even when no
 * close path ran.
 */
#include "dialogs/calibration/StandardsDialogFrm.h"

#include "base/TranslationKey.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "ui/Panel.h"
#include "widgets/LbButton.h"

TStandardsDialogFrm::TStandardsDialogFrm(QWidget* owner, const std::string& title, bool intoSystem)
    : TTouchDialogFrm(owner, title), intoSystem_(intoSystem) {}

TStandardsDialogFrm::~TStandardsDialogFrm() { ReleaseHooks(); }

void TStandardsDialogFrm::ReleaseHooks() {
  KitHook.Restore();
  ViewHook.Restore();
}

void TStandardsDialogFrm::MakeKitRow() {
  pnCalKit = MakeCaptionPanel("pnCalKit", TranslationKey("Calibration Kit"));
  pnCalKitValue = MakeValuePanel("pnCalKitValue");
}

void TStandardsDialogFrm::MakeStandards() {
  MakeStandardPresses(*this, {{"Open", &btOpen, &pnOpen}, {"Short", &btShort, &pnShort}, {"Load", &btLoad, &pnLoad}});
  BindButton(*btOpen, [this] { MeasureStandard(ckOpen); });
  BindButton(*btShort, [this] { MeasureStandard(ckShort); });
  BindButton(*btLoad, [this] { MeasureStandard(ckLoad); });
}

void TStandardsDialogFrm::PlaceStandards(int firstRow) {
  ::PlaceStandards({{btOpen, pnOpen}, {btShort, pnShort}, {btLoad, pnLoad}}, firstRow, Width());
}

void TStandardsDialogFrm::MeasureStandard(int kind) {
  if (CalibratorModule == nullptr) return;
  // The closure copies kind and intoSystem_ instead of capturing this, and it checks
  // CalibratorModule again at the time it runs.
  RunSubDialog([kind, system = intoSystem_]() -> int {
    if (CalibratorModule != nullptr) CalibratorModule->Calibrate(kind, -1, system);
    return ui::mrOk;
  });
  // RefreshValues is virtual, and the system dialogs route it to UpdateControls, so the squares
  // show the new state after the measurement.
  RefreshValues();
}
