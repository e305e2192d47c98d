/*
 * Defines the right soft-key column: eight keys with icons at their left ends, expanded by a
 * leftward drag, whose run key's caption follows the scanner's standby state.
 */
#include "widgets/RightPanel.h"

#include "base/TranslationKey.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/RunMode.h"
#include "model/Services.h"

namespace {

const std::vector<TSoftKeyPanel::TKeyDef>& RightKeys() {
  // Key 6 starts as "Standby"; every paint sets it from the instrument's state.
  static const std::vector<TSoftKeyPanel::TKeyDef> keys = {
      {TranslationKey("Stimulus"), "softkey_stimulus.xpm"},
      {TranslationKey("Scale"), "softkey_scale.xpm"},
      {TranslationKey("Channels"), "softkey_channels.xpm"},
      {TranslationKey("Trace"), "softkey_trace.xpm"},
      {TranslationKey("DTF Settings"), "softkey_dtf_settings.xpm"},
      {TranslationKey("System"), "softkey_system.xpm"},
      {TranslationKey("Standby"), "softkey_run_standby.xpm"},
      {TranslationKey("Service"), "softkey_service.xpm"},
  };
  return keys;
}

}  // namespace

TRightPanel::TRightPanel(QWidget* parent) : TSoftKeyPanel(parent, RightKeys(), true, false) {}

// Without the service switch or factory mode, the last key (Service) is never shown and can never
// be hit.
int TRightPanel::KeyLimit() const { return IsServiceEnabled() || IsFactoryMode() ? kKeyCount : kKeyCount - 1; }

void TRightPanel::UpdateCaptions() {
  bool standby = true;
  // A set StandbyQuery takes precedence over the scanner module; with neither, the key counts as
  // in standby.
  if (StandbyQuery) {
    standby = StandbyQuery();
  } else if (ScannerModule) {
    standby = ScannerModule->GetScanner().GetStandby();
  }
  // The caption names the action the key would take: Run while in standby, Standby while running.
  Button(kRunStandby).Caption = standby ? TranslateText("Run") : TranslateText("Standby");
}
