/*
 * Builds the Average dialog's rows over the channel window that was active when the dialog was
 * made, and binds each row to a pick list, an on/off switch or a keypad. The view and channel
 * pointers are caught once in the constructor. Channel and Trace hand them out only while the main
 * window is live, and Trace looks up the active trace anew on each call. Keypad closures hold a
 * QPointer to the dialog, so they do nothing once it is gone, and the aperture setter writes only
 * into the trace the keypad was opened for.
 */
#include "dialogs/channel/AverageDialog.h"

#include <QPointer>

#include "base/MeasureUnitTables.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "dialogs/picklists/PickLists.h"
#include "display/RangeView.h"
#include "model/Range.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

TAveragingFrm::TAveragingFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Average")) {
  SetName("AveragingFrm");
  SetKeyHandler(true);
  SetReleaseOnDeactivate(true);
  SetRefocusOwner(true);
  SetBackgroundDrags(true);
  // Without a live main window, view_ and channel_ stay null, so every row then reads and writes
  // nothing.
  if (TMainFrm* main = LiveMainFrm()) {
    view_ = main->GetActiveView();
    channel_ = view_ != nullptr ? view_->GetRange() : nullptr;
  }
  pnIFBW = MakeCaptionPanel("pnIFBW", TranslationKey("IFBW"));
  pnIFBWValue = MakeValuePanel("pnIFBWValue");
  pnAverage = MakeCaptionPanel("pnAverage", TranslationKey("Averaging"));
  pnAverageValue = MakeValuePanel("pnAverageValue");
  pnAverageFactor = MakeCaptionPanel("pnAverageFactor", TranslationKey("Averaging Factor"));
  pnAverageFactorValue = MakeValuePanel("pnAverageFactorValue");
  pnSmoothing = MakeCaptionPanel("pnSmoothing", TranslationKey("Smoothing"));
  pnSmoothingValue = MakeValuePanel("pnSmoothingValue");
  pnSmoAperture = MakeCaptionPanel("pnSmoAperture", TranslationKey("Smoothing Aperture"));
  pnSmoApertureValue = MakeValuePanel("pnSmoApertureValue");
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  BindRow(*pnIFBW, *pnIFBWValue, [this] { pnIFBWValueMouseDown(); });
  BindSwitchRow(
      *pnAverage, *pnAverageValue,
      [this] {
        const TRange* ch = Channel();
        return ch != nullptr && ch->AverageEnabled;
      },
      [this](bool on) {
        if (TRange* ch = Channel()) ch->SetAverageEnabled(on);
      });
  BindRow(*pnAverageFactor, *pnAverageFactorValue, [this] { pnValueMouseDown(*pnAverageFactor); });
  BindSwitchRow(
      *pnSmoothing, *pnSmoothingValue,
      [this] {
        const TMeasurement* t = Trace();
        return t != nullptr && t->Smoothing;
      },
      [this](bool on) {
        if (TMeasurement* t = Trace()) t->SetSmoothing(on);
      });
  BindRow(*pnSmoAperture, *pnSmoApertureValue, [this] { pnValueMouseDown(*pnSmoAperture); });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

// The stored channel is treated as gone once the main window has shut down.
TRange* TAveragingFrm::Channel() const { return LiveMainFrm() != nullptr ? channel_ : nullptr; }

TMeasurement* TAveragingFrm::Trace() const {
  // GetTraces is checked for null before the active trace is asked for, and that trace may itself
  // be null.
  if (LiveMainFrm() == nullptr || view_ == nullptr || view_->GetTraces() == nullptr) return nullptr;
  return view_->GetTraces()->GetActive();
}

void TAveragingFrm::ArrangeControls() {
  ArrangeFrame(7);
  const int w = Width();
  // Rows 2 to 6 hold the five value rows and row 7 the Ok button. Row 1 is left to the frame.
  PlaceCaptionPanels(*pnIFBW, *pnIFBWValue, RowRect(2, w));
  PlaceCaptionPanels(*pnAverage, *pnAverageValue, RowRect(3, w));
  PlaceCaptionPanels(*pnAverageFactor, *pnAverageFactorValue, RowRect(4, w));
  PlaceCaptionPanels(*pnSmoothing, *pnSmoothingValue, RowRect(5, w));
  PlaceCaptionPanels(*pnSmoAperture, *pnSmoApertureValue, RowRect(6, w));
  btOk->SetBoundsRect(RowRect(7, w));
}

void TAveragingFrm::RefreshValues() {
  // A row whose source is missing keeps its previous text rather than being blanked.
  if (const TRange* ch = Channel()) {
    SetValueText(*pnIFBWValue, FormatKindValue(ch->CommonIFBW, ukFrequency));
    SetValueText(*pnAverageValue, OnOffWord(ch->AverageEnabled));
    SetValueText(*pnAverageFactorValue, IntToText(ch->AverageFactor));
  }
  if (const TMeasurement* t = Trace()) {
    SetValueText(*pnSmoothingValue, OnOffWord(t->Smoothing));
    // The aperture is rounded to six significant digits, so 1.23456789 shows as 1.23457 %.
    SetValueText(*pnSmoApertureValue, FloatToText(RoundToSignificantDigits(6, t->SmoAperture)) + " %");
  }
}

void TAveragingFrm::pnIFBWValueMouseDown() {
  TMainFrm* main = LiveMainFrm();
  if (main == nullptr) return;
  ui::Form& owner = *main;
  // The IF bandwidth is picked from a list owned by the main window, and the refresh then shows
  // the new value.
  RunSubDialog([&owner] { return RunIFBWList(owner); });
  RefreshValues();
}

void TAveragingFrm::pnValueMouseDown(ui::Control& sender) {
  if (LiveMainFrm() == nullptr) return;
  // self turns null if the dialog is destroyed while a keypad is still open. The closures below
  // then write nothing and read 0.
  QPointer<TAveragingFrm> self(this);
  if (&sender == pnAverageFactor) {
    OpenKeypad(
        TranslateText("Averaging Factor"), 0, ukNone,
        IntSetter([self](int n) {
          if (TRange* ch = self ? self->Channel() : nullptr) ch->SetAverageFactor(n);
        }),
        [self]() -> double {
          const TRange* ch = self ? self->Channel() : nullptr;
          return ch != nullptr ? ch->AverageFactor : 0.0;
        },
        0, TShownUnit::Scaled, WithinRange(TRange::MinAverageFactor, TRange::MaxAverageFactor));
  } else if (&sender == pnSmoAperture) {
    // Into the trace the keypad was opened for, not one that automation made in its place.
    const TMeasurement* opened = Trace();
    OpenKeypad(
        TranslateText("Smoothing Aperture"), 0, ukNone,
        [self, serial = opened != nullptr ? opened->GetSerial() : 0](double v) {
          if (!self) return;
          if (TMeasurement* t = self->Trace(); t != nullptr && t->GetSerial() == serial) t->SetSmoothingAperture(v);
          self->RefreshValues();
        },
        [self]() -> double {
          const TMeasurement* t = self ? self->Trace() : nullptr;
          return t != nullptr ? t->SmoAperture : 0.0;
        },
        0, TShownUnit::Scaled,
        WithinRange(TMeasurement::MinSmoothingAperture, TMeasurement::MaxSmoothingAperture,
                    ForRecord([self, serial = opened != nullptr ? opened->GetSerial() : 0] {
                      // The range check's message is built from the captured serial and the trace
                      // that is active when the check runs.
                      return TraceLostText(serial, self ? self->Trace() : nullptr);
                    })));
  }
}
