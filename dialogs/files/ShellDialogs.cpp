/*
 * Registers the shell dialogs with the main window's factory by class name. It also supplies two
 * helpers for them: ShowWord, which writes a translated word into a value panel, and
 * RunFactoryDialog, which opens a registered dialog as a sub-dialog of the given dialog.
 */
#include "dialogs/files/ShellDialogs.h"

#include "dialogs/files/ChannelListFrm.h"
#include "dialogs/files/FreqOffsetFrm.h"
#include "dialogs/files/SaveRecallFrm.h"
#include "dialogs/files/ServiceFrm.h"
#include "dialogs/files/System30Frm.h"
#include "model/Services.h"
#include "shell/DialogOpener.h"
#include "shell/MainFrm.h"

void RegisterShellDialogs() {
  TMainFrm::RegisterDialog("TSystem30Frm", OwnerModalOpener<TSystem30Frm>());
  TMainFrm::RegisterDialog("TSaveRecallFrm", OwnerModalOpener<TSaveRecallFrm>());
  TMainFrm::RegisterDialog("TChannelListFrm", OwnerModalOpener<TChannelListFrm>());
  TMainFrm::RegisterDialog("TServiceFrm", OwnerModalOpener<TServiceFrm>());
  TMainFrm::RegisterDialog("TFactoryFrm", OwnerModalOpener<TFactoryFrm>());
  TMainFrm::RegisterDialog("TFreqOffsetFrm", OwnerModalOpener<TFreqOffsetFrm>());
}

void ShowWord(ui::Panel& panel, const char* english) {
  // An empty word leaves the panel's text as it was.
  if (*english != '\0') TTouchForm::SetValueText(panel, TranslateText(english));
}

int RunFactoryDialog(TTouchDialogFrm& dialog, ui::Form& owner, const std::string& dialogClass, int arg) {
  // Without a main window the sub-dialog's result is mrCancel. Otherwise it is OpenDialog's result
  // for the named class, with true passed and arg forwarded.
  return dialog.RunSubDialog([&owner, &dialogClass, arg]() -> int {
    if (MainFrm == nullptr) return ui::mrCancel;
    return MainFrm->OpenDialog(owner, dialogClass, true, arg);
  });
}
