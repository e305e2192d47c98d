/*
 * Builds the Print dialog: rows for the print colour, image inversion and the date-and-time
 * header, three output buttons and Ok. Every handler and RefreshValues reaches the main window
 * through LiveMainFrm and does nothing when it returns null. The colour is picked in a sub-dialog.
 * The two switches read and write the main window's flags directly, and the output buttons call
 * its print and screen shot methods without closing the dialog.
 */
#include "dialogs/files/PrintFrm.h"

#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/picklists/PickLists.h"
#include "model/Services.h"
#include "shell/DialogOpener.h"
#include "shell/MainFrm.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

TPrintFrm::TPrintFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Print")) {
  SetName("PrintFrm");
  SetKeyHandler(false);
  SetEscapeCloses(true);
  pnPrintColor = MakeCaptionPanel("pnPrintColor", TranslationKey("Print Color"));
  pnPrintColorValue = MakeValuePanel("pnPrintColorValue");
  pnInvertImage = MakeCaptionPanel("pnInvertImage", TranslationKey("Invert Image"));
  pnInvertImageValue = MakeValuePanel("pnInvertImageValue");
  pnPrintDate = MakeCaptionPanel("pnPrintDate", TranslationKey("Print Date && Time"));
  pnPrintDateValue = MakeValuePanel("pnPrintDateValue");
  btPrintWithWord = MakeButton(this, "btPrintWithWord", TranslateText("Print Report"));
  btPrintWithWindows = MakeButton(this, "btPrintWithWindows", TranslateText("Print to Printer"));
  btSaveScreenShot = MakeButton(this, "btSaveScreenShot", TranslateText("Save Screen Shot"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  BindRow(*pnPrintColor, *pnPrintColorValue, [this] {
    // The colour list opens only while a main window is live. The values are read again after the
    // list closes, so the new colour shows.
    if (LiveMainFrm() == nullptr) return;
    RunSubDialog([this] { return RunPrintColorList(*this); });
    RefreshValues();
  });
  BindSwitchRow(
      *pnInvertImage, *pnInvertImageValue, [] { return LiveMainFrm() != nullptr && LiveMainFrm()->PrintInverted; },
      [](bool on) {
        if (TMainFrm* main = LiveMainFrm()) main->PrintInverted = on;
      });
  BindSwitchRow(
      *pnPrintDate, *pnPrintDateValue, [] { return LiveMainFrm() != nullptr && LiveMainFrm()->PrintTime; },
      [](bool on) {
        if (TMainFrm* main = LiveMainFrm()) main->PrintTime = on;
      });
  BindButton(*btPrintWithWord, [] {
    if (TMainFrm* main = LiveMainFrm()) main->PrintWithWord();
  });
  BindButton(*btPrintWithWindows, [] {
    if (TMainFrm* main = LiveMainFrm()) main->PrintWithWindows();
  });
  BindButton(*btSaveScreenShot, [] {
    if (TMainFrm* main = LiveMainFrm()) main->SaveScreenShot();
  });
  // Ok is the only button that closes the dialog, with mrOk.
  BindButton(*btOk, [this] { CloseWith(ui::mrOk); });

  RefreshValues();
  ArrangeControls();
}

void TPrintFrm::ArrangeControls() {
  // Eight rows: the three value rows take rows 2 to 4 and the four buttons take rows 5 to 8.
  ArrangeFrame(8);
  const int w = Width();
  PlaceCaptionPanels(*pnPrintColor, *pnPrintColorValue, RowRect(2, w));
  PlaceCaptionPanels(*pnInvertImage, *pnInvertImageValue, RowRect(3, w));
  PlaceCaptionPanels(*pnPrintDate, *pnPrintDateValue, RowRect(4, w));
  btPrintWithWord->SetBoundsRect(RowRect(5, w));
  btPrintWithWindows->SetBoundsRect(RowRect(6, w));
  btSaveScreenShot->SetBoundsRect(RowRect(7, w));
  btOk->SetBoundsRect(RowRect(8, w));
}

void TPrintFrm::RefreshValues() {
  const TMainFrm* main = LiveMainFrm();
  if (main == nullptr) return;
  // PrintColor indexes this table: 0 is "Color", 1 "Gray Scale" and 2 "Black && White".
  static const char* const kColors[] = {"Color", "Gray Scale", "Black && White"};
  // Any PrintColor outside 0 to 2 leaves the colour panel's previous text in place instead of
  // reading past the table.
  if (main->PrintColor >= 0 && main->PrintColor <= 2)
    SetValueText(*pnPrintColorValue, TranslateText(kColors[main->PrintColor]));
  SetValueText(*pnInvertImageValue, OnOffWord(main->PrintInverted));
  SetValueText(*pnPrintDateValue, OnOffWord(main->PrintTime));
}

void RegisterPrintDialogs() {
  // The dialog is made by OwnerModalOpener when the main window opens "TPrintFrm".
  TMainFrm::RegisterDialog("TPrintFrm", OwnerModalOpener<TPrintFrm>());
}
