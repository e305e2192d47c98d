/*
 * Registers the channel dialogs with the main window's factory under their class names. It also
 * provides the helpers these dialogs share: the live main window check, unit-aware value
 * formatting and the ON/OFF word.
 */
#include "dialogs/channel/ChannelDialogs.h"

#include <memory>

#include "base/MeasureUnitTables.h"
#include "dialogs/channel/AverageDialog.h"
#include "dialogs/channel/DisplayDialog.h"
#include "dialogs/channel/ScaleDialog.h"
#include "dialogs/channel/SegmentListFrm.h"
#include "dialogs/channel/StimulusDialog.h"
#include "model/Services.h"
#include "shell/DialogOpener.h"
#include "shell/MainFrm.h"

void RegisterChannelDialogs() {
  TMainFrm::RegisterDialog("TStimulusFrm", MainWindowOpener<TStimulusFrm>());
  TMainFrm::RegisterDialog("TSegmentListFrm", MainWindowOpener<TSegmentListFrm>());
  TMainFrm::RegisterDialog("TMeasViewFrm", MainWindowOpener<TMeasViewFrm>());
  TMainFrm::RegisterDialog("TAveragingFrm", MainWindowOpener<TAveragingFrm>());
  TMainFrm::RegisterDialog("TDisplayFrm", MainWindowOpener<TDisplayFrm>());
}

TMainFrm* LiveMainFrm() {
  // A main window that reports IsShutDown counts as absent, the same as a null one.
  if (MainFrm == nullptr || MainFrm->IsShutDown()) return nullptr;
  return MainFrm;
}

std::string FormatKindValue(double value, int unitKind, double scale) {
  unsigned index = 0;
  if (MainFrm != nullptr && MainFrm->UnitTables) {
    return FormatWithUnit(value, index, MainFrm->UnitTables->OfKind(unitKind), scale);
  }
  // Built once on first use and kept for the rest of the run. It is used only when the main window
  // or its unit tables are missing.
  static const TMeasureUnitTables english;
  return FormatWithUnit(value, index, english.OfKind(unitKind), scale);
}

std::string OnOffWord(bool on) { return on ? TranslateText("ON") : TranslateText("OFF"); }
