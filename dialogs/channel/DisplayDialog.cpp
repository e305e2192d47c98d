/*
 * Builds the Display dialog: font size and line width through keypads, caption, full screen and
 * inverse colour as switches, plus Preset and Ok. The caption switch acts on the channel window
 * that was active when the dialog was made, and the other rows act on the shared ViewProperties.
 * Setters check LiveMainFrm before writing, so nothing changes after shut-down. A font size change
 * or a preset rearranges the dialog as well as refreshing its values.
 */
#include "dialogs/channel/DisplayDialog.h"

#include <QPointer>
#include <cmath>

#include "base/MeasureUnitTables.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

TDisplayFrm::TDisplayFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Display")) {
  SetName("DisplayFrm");
  SetKeyHandler(true);
  // view_ is taken once here, and View hands it out later only while the main window is live.
  if (TMainFrm* main = LiveMainFrm()) view_ = main->GetActiveView();
  pnFontSize = MakeCaptionPanel("pnFontSize", TranslationKey("Font Size"));
  pnFontSizeValue = MakeValuePanel("pnFontSizeValue");
  pnLineWidth = MakeCaptionPanel("pnLineWidth", TranslationKey("Line Width"));
  pnLineWidthValue = MakeValuePanel("pnLineWidthValue");
  pnCaption = MakeCaptionPanel("pnCaption", TranslationKey("Caption"));
  pnCaptionValue = MakeValuePanel("pnCaptionValue");
  pnFullScreen = MakeCaptionPanel("pnFullScreen", TranslationKey("Full Screen"));
  pnFullScreenValue = MakeValuePanel("pnFullScreenValue");
  pnInverseColor = MakeCaptionPanel("pnInverseColor", TranslationKey("Inverse Color"));
  pnInverseColorValue = MakeValuePanel("pnInverseColorValue");
  btPreset = MakeButton(this, "btPreset", TranslateText("Preset"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  BindRow(*pnFontSize, *pnFontSizeValue, [this] { pnValueMouseDown(*pnFontSize); });
  BindRow(*pnLineWidth, *pnLineWidthValue, [this] { pnValueMouseDown(*pnLineWidth); });
  BindSwitchRow(
      *pnCaption, *pnCaptionValue,
      [this] {
        const TRangeView* v = View();
        return v != nullptr && v->GetShowCaption();
      },
      [this](bool on) {
        if (TRangeView* v = View()) v->SetShowCaption(on);
      });
  // The full screen and inverse switches read ViewProperties without the main window check, but
  // they write only while the main window is live.
  BindSwitchRow(
      *pnFullScreen, *pnFullScreenValue, [] { return ViewProperties != nullptr && ViewProperties->FullScreen; },
      [](bool on) {
        if (ViewProperties != nullptr && LiveMainFrm() != nullptr) ViewProperties->SetFullScreen(on);
      });
  BindSwitchRow(
      *pnInverseColor, *pnInverseColorValue,
      [] { return ViewProperties != nullptr && ViewProperties->InverseColor; },
      [](bool on) {
        if (ViewProperties != nullptr && LiveMainFrm() != nullptr) ViewProperties->SetInverseColor(on);
      });
  BindButton(*btPreset, [this] { btPresetMouseDown(); });
  BindButton(*btOk, [this] { CloseWith(ui::mrOk); });

  RefreshValues();
  ArrangeControls();
}

TRangeView* TDisplayFrm::View() const { return LiveMainFrm() != nullptr ? view_ : nullptr; }

void TDisplayFrm::ArrangeControls() {
  ArrangeFrame(7);
  const int w = Width();
  PlaceCaptionPanels(*pnFontSize, *pnFontSizeValue, RowRect(2, w));
  PlaceCaptionPanels(*pnLineWidth, *pnLineWidthValue, RowRect(3, w));
  PlaceCaptionPanels(*pnCaption, *pnCaptionValue, RowRect(4, w));
  PlaceCaptionPanels(*pnFullScreen, *pnFullScreenValue, RowRect(5, w));
  PlaceCaptionPanels(*pnInverseColor, *pnInverseColorValue, RowRect(6, w));
  btPreset->SetBoundsRect(CellRect(7, w, 1, 2));
  btOk->SetBoundsRect(CellRect(7, w, 2, 2));
}

void TDisplayFrm::RefreshValues() {
  // Without ViewProperties no row is refreshed, the caption row included, even when the view still
  // exists.
  if (ViewProperties == nullptr) return;
  SetValueText(*pnFontSizeValue, IntToText(ViewProperties->GetFontSize()));
  SetValueText(*pnLineWidthValue, FloatToText(ViewProperties->GetDataWidth()));
  // The caption row keeps its old text when the view can no longer be reached.
  if (const TRangeView* v = View()) SetValueText(*pnCaptionValue, OnOffWord(v->GetShowCaption()));
  SetValueText(*pnFullScreenValue, OnOffWord(ViewProperties->FullScreen));
  SetValueText(*pnInverseColorValue, OnOffWord(ViewProperties->InverseColor));
}

void TDisplayFrm::SetFontSizeValue(double value) {
  // Non-finite keypad values are dropped before the conversion to int.
  if (!std::isfinite(value) || ViewProperties == nullptr || LiveMainFrm() == nullptr) return;
  const int n = TruncSat(value);
  // An unchanged size returns here, so no rearrange or refresh happens.
  if (n == ViewProperties->GetFontSize()) return;
  ViewProperties->SetFontSize(n);
  // The button font is given the same size as the view font.
  ViewProperties->SetButtonFontSize(n);
  ArrangeControls();
  RefreshValues();
}

void TDisplayFrm::pnValueMouseDown(ui::Control& sender) {
  if (LiveMainFrm() == nullptr) return;
  QPointer<TDisplayFrm> self(this);
  if (&sender == pnFontSize) {
    OpenKeypad(
        TranslateText("Font Size"), 0, ukNone,
        TWholeSetter{[self](double v) {
          // The font setter goes through SetFontSizeValue, and only while the dialog still exists,
          // because that call also rearranges the dialog.
          if (self) self->SetFontSizeValue(v);
        }},
        [] { return ViewProperties != nullptr ? static_cast<double>(ViewProperties->GetFontSize()) : 0.0; }, 0,
        TShownUnit::Scaled, WithinRange(TViewProperties::kMinFontSize, TViewProperties::kMaxFontSize));
  } else if (&sender == pnLineWidth) {
    OpenKeypad(
        " " + TranslateText("Line Width"), 0, ukNone, IntSetter([](int n) {
          // Width is written as an int, while the getter reads GetDataWidth as a double.
          if (ViewProperties != nullptr && LiveMainFrm() != nullptr) ViewProperties->SetDataWidth(n);
        }),
        [] { return ViewProperties != nullptr ? ViewProperties->GetDataWidth() : 0.0; }, 0, TShownUnit::Scaled,
        WithinRange(TViewProperties::kMinLineWidth, TViewProperties::kMaxLineWidth));
  }
}

void TDisplayFrm::btPresetMouseDown() {
  TMainFrm* main = LiveMainFrm();
  if (main == nullptr || ViewProperties == nullptr) return;
  // Restores the view defaults and sets the main window's client area to 800 by 600. The dialog is
  // then refreshed and rearranged, since the font size may have changed.
  ViewProperties->SetDefaults();
  main->SetClientSize(800, 600);
  RefreshValues();
  ArrangeControls();
}
