/*
 * Registers the marker list in the main window's factory and holds the translated on/off word and
 * the list owner that every marker dialog uses; each lookup happens when it is called.
 */
#include "dialogs/markers/MarkerDialogs.h"

#include "base/TranslationKey.h"
#include "dialogs/markers/MarkerListFrm.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Form.h"

void RegisterMarkerDialogs() {
  // The list is only ever run modally.
  TMainFrm::RegisterDialog("TMarkerListFrm", [](ui::Form& owner, bool, int) -> int {
    // The list is parented to the main window whenever one exists, else to the asking form; the
    // factory's other two arguments are ignored.
    TMarkerListFrm dialog(MainFrm != nullptr ? static_cast<QWidget*>(MainFrm) : static_cast<QWidget*>(&owner));
    return dialog.ShowModal();
  });
}

std::string MarkerOnOffText(bool on) { return on ? TranslateText(TranslationKey("ON")) : TranslateText(TranslationKey("OFF")); }

ui::Form& ListOwner(ui::Form& dialog) {
  ui::Form* main = ui::Form::MainForm();
  return main != nullptr ? *main : dialog;
}
