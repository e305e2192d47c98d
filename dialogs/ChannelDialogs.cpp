/*
 * Helpers shared by the channel dialogs: they register the dialog frames with the main window by
 * class name, give the main window only while it is live, and format a value with its unit, or as
 * a translated ON/OFF word.
 */
#include "dialogs/ChannelDialogs.h"

#include <memory>

#include "dialogs/AverageDialog.h"
#include "dialogs/DialogOpener.h"
#include "dialogs/DisplayDialog.h"
#include "dialogs/ScaleDialog.h"
#include "dialogs/SegmentListFrm.h"
#include "dialogs/StimulusDialog.h"
#include "model/MeasureUnitTables.h"
#include "model/Services.h"
#include "shell/MainFrm.h"

void RegisterChannelDialogs() {
  TMainFrm::RegisterDialog("TStimulusFrm", MainWindowOpener<TStimulusFrm>());
  TMainFrm::RegisterDialog("TSegmentListFrm", MainWindowOpener<TSegmentListFrm>());
  TMainFrm::RegisterDialog("TMeasViewFrm", MainWindowOpener<TMeasViewFrm>());
  TMainFrm::RegisterDialog("TAveragingFrm", MainWindowOpener<TAveragingFrm>());
  TMainFrm::RegisterDialog("TDisplayFrm", MainWindowOpener<TDisplayFrm>());
}

// Null when there is no main window and also once it reports shut down, so callers need one check
// for both.
TMainFrm* LiveMainFrm() {
  if (MainFrm == nullptr || MainFrm->IsShutDown()) return nullptr;
  return MainFrm;
}

std::string FormatKindValue(double value, int unitKind, double scale) {
  unsigned index = 0;
  if (MainFrm != nullptr && MainFrm->UnitTables) {
    return FormatWithUnit(value, index, MainFrm->UnitTables->OfKind(unitKind), scale);
  }
  // Used when there is no main window or it has no unit tables; the static set is built once, on
  // first use.
  static const TMeasureUnitTables english;
  return FormatWithUnit(value, index, english.OfKind(unitKind), scale);
}

std::string OnOffWord(bool on) { return on ? TranslateText("ON") : TranslateText("OFF"); }
