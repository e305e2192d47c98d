/*
 * Registers six trace dialogs with the main window's factory, each under its own class name and
 * with a MainWindowOpener. These are the names that factory calls use, for example "TCableEditFrm"
 * from the DTF Settings cable row, so a renamed class must keep its string here.
 */
#include "dialogs/traces/TraceDialogs.h"

#include "dialogs/traces/AnalysisDialog.h"
#include "dialogs/traces/CableEditor.h"
#include "dialogs/traces/DtfSettingsDialog.h"
#include "dialogs/traces/LimitEditor.h"
#include "dialogs/traces/TraceListDialog.h"
#include "model/Services.h"
#include "shell/DialogOpener.h"
#include "shell/MainFrm.h"

void RegisterTraceDialogs() {
  TMainFrm::RegisterDialog("TTraceListFrm", MainWindowOpener<TTraceListFrm>());
  TMainFrm::RegisterDialog("TDTFSettingsFrm", MainWindowOpener<TDTFSettingsFrm>());
  TMainFrm::RegisterDialog("TCableEditFrm", MainWindowOpener<TCableEditFrm>());
  TMainFrm::RegisterDialog("TLimitEditFrm", MainWindowOpener<TLimitEditFrm>());
  TMainFrm::RegisterDialog("TRippleEditFrm", MainWindowOpener<TRippleEditFrm>());
  TMainFrm::RegisterDialog("TAnalysisFrm", MainWindowOpener<TAnalysisFrm>());
}
