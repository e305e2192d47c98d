/*
 * Implements the port extension dialog. Switch rows and keypad rows are bound to getter and setter
 * lambdas that look up the active channel at each call, so the form never keeps a channel pointer.
 * A keypad entry is applied only to the channel that was active when the keypad opened, matched by
 * its serial. A range check refuses numbers beyond the channel's own bounds. RefreshValues rereads
 * every shown value after each action, and it leaves the panels as they are when no channel is
 * active.
 */
#include "dialogs/calibration/PortExtensionFrm.h"

#include <QPointer>
#include <cmath>

#include "base/MeasureUnitTables.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "model/Range.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Keys.h"
#include "ui/Panel.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

TPortExtensionFrm::TPortExtensionFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Port Extension")) {
  SetName("PortExtensionFrm");
  SetKeyHandler(true);
  pnPortExtension = MakeCaptionPanel("pnPortExtension", TranslationKey("Port Extension"));
  pnPortExtensionValue = MakeValuePanel("pnPortExtensionValue");
  pnExtension = MakeCaptionPanel("pnExtension", TranslationKey("Extension Port"));
  pnExtensionValue = MakeValuePanel("pnExtensionValue");
  pnLoss1On = MakeCaptionPanel("pnLoss1On", TranslationKey("Loss 1"));
  pnLoss1OnValue = MakeValuePanel("pnLoss1OnValue");
  pnLoss2On = MakeCaptionPanel("pnLoss2On", TranslationKey("Loss 2"));
  pnLoss2OnValue = MakeValuePanel("pnLoss2OnValue");
  pnLoss1 = MakeCaptionPanel("pnLoss1", TranslationKey("Loss 1"));
  pnLoss1Value = MakeValuePanel("pnLoss1Value");
  pnLoss2 = MakeCaptionPanel("pnLoss2", TranslationKey("Loss 2"));
  pnLoss2Value = MakeValuePanel("pnLoss2Value");
  pnFreq1 = MakeCaptionPanel("pnFreq1", TranslationKey("Frequency 1"));
  pnFreq1Value = MakeValuePanel("pnFreq1Value");
  pnFreq2 = MakeCaptionPanel("pnFreq2", TranslationKey("Frequency 2"));
  pnFreq2Value = MakeValuePanel("pnFreq2Value");
  pnLossAtDC = MakeCaptionPanel("pnLossAtDC", TranslationKey("Loss at DC"));
  pnLossAtDCValue = MakeValuePanel("pnLossAtDCValue");
  btAutoExtension = MakeButton(this, "btAutoExtension", TranslateText("Auto Port Extension"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  BindSwitchRow(
      *pnPortExtension, *pnPortExtensionValue,
      [] { return Channel() != nullptr && Channel()->PortExtensionsEnabled; },
      [](bool on) {
        if (TRange* ch = Channel()) ch->SetPortExtensionsEnabled(on);
      });
  BindSwitchRow(
      *pnLoss1On, *pnLoss1OnValue, [] { return Channel() != nullptr && Channel()->GetExtLoss1Enabled(); },
      [](bool on) {
        if (TRange* ch = Channel()) ch->SetExtLoss1Enabled(on);
      });
  BindSwitchRow(
      *pnLoss2On, *pnLoss2OnValue, [] { return Channel() != nullptr && Channel()->GetExtLoss2Enabled(); },
      [](bool on) {
        if (TRange* ch = Channel()) ch->SetExtLoss2Enabled(on);
      });
  // The delay and the losses are bounded as the channel bounds them (in the keypad's ps and dB);
  // the loss frequencies take any number.
  constexpr double delayBound = TRange::MaxExtensionDelay * 1e12;
  constexpr double lossBound = TRange::MaxExtensionLoss;
  BindKeypadRow(
      *pnExtension, *pnExtensionValue, "Extension Port", 4, ukTime,
      [](const TRange& ch) { return ch.GetPortExtension(0) * 1e12; },
      [](TRange& ch, double ps) { ch.SetPortExtension(0, ps * 1e-12); }, delayBound);
  BindKeypadRow(
      *pnLoss1, *pnLoss1Value, "Loss 1", 0, ukDecibel, [](const TRange& ch) { return ch.GetExtLoss1(); },
      [](TRange& ch, double v) { ch.SetExtLoss1(v); }, lossBound);
  BindKeypadRow(
      *pnLoss2, *pnLoss2Value, "Loss 2", 0, ukDecibel, [](const TRange& ch) { return ch.GetExtLoss2(); },
      [](TRange& ch, double v) { ch.SetExtLoss2(v); }, lossBound);
  BindKeypadRow(
      *pnFreq1, *pnFreq1Value, "Frequency 1", 1, ukFrequency, [](const TRange& ch) { return ch.GetExtFreq1(); },
      [](TRange& ch, double v) { ch.SetExtFreq1(v); }, HUGE_VAL);
  BindKeypadRow(
      *pnFreq2, *pnFreq2Value, "Frequency 2", 1, ukFrequency, [](const TRange& ch) { return ch.GetExtFreq2(); },
      [](TRange& ch, double v) { ch.SetExtFreq2(v); }, HUGE_VAL);
  BindKeypadRow(
      *pnLossAtDC, *pnLossAtDCValue, "Loss at DC", 0, ukDecibel,
      [](const TRange& ch) { return ch.GetExtLossAtDC(); }, [](TRange& ch, double v) { ch.SetExtLossAtDC(v); },
      lossBound);
  // After the automatic extension returns, the rows are reread to show what it set.
  BindButton(*btAutoExtension, [this] {
    if (MainFrm != nullptr) RunFactoryDialog(*this, *MainFrm, "TAutoExtensionFrm");
    RefreshValues();
  });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

// This needs a live main window. Without one, getters read off or 0 and setters skip.
TRange* TPortExtensionFrm::Channel() { return LiveMainFrm() != nullptr ? MainFrm->GetActiveChannel() : nullptr; }

void TPortExtensionFrm::BindKeypadRow(ui::Panel& caption, ui::Panel& value, const char* english, int unitIndex,
                                      int unitKind, double (*get)(const TRange&), void (*set)(TRange&, double),
                                      double bound) {
  // The QPointer becomes null if the form is deleted, so the accept callback refreshes only while
  // the form still exists.
  QPointer<TPortExtensionFrm> self(this);
  BindRow(caption, value, [this, self, english, unitIndex, unitKind, get, set, bound] {
    // Into the channel the keypad was opened for, not another one made active meanwhile.
    const TRange* opened = Channel();
    OpenKeypad(
        TranslateText(english), unitIndex, unitKind,
        [self, set, serial = opened != nullptr ? opened->GetSerial() : 0](double v) {
          if (TRange* ch = Channel(); ch != nullptr && ch->GetSerial() == serial) set(*ch, v);
          if (self) self->RefreshValues();
        },
        [get]() -> double {
          const TRange* ch = Channel();
          return ch != nullptr ? get(*ch) : 0.0;
        },
        0, TShownUnit::Scaled,
        WithinRange(-bound, bound, ForRecord([serial = opened != nullptr ? opened->GetSerial() : 0] {
          return ChannelLostText(serial, Channel());
        })));
    // Runs after OpenKeypad returns, so the value panel matches the channel.
    RefreshValues();
  });
}

void TPortExtensionFrm::ArrangeControls() {
  // Nine grid rows are laid out. Rows 4 to 6 each hold two half-width pairs, and the other rows
  // span the full width.
  ArrangeFrame(9);
  const int w = Width();
  PlaceCaptionPanels(*pnPortExtension, *pnPortExtensionValue, GetButtonGridRect(2, w, 1, 1, 0));
  PlaceCaptionPanels(*pnExtension, *pnExtensionValue, GetButtonGridRect(3, w, 1, 1, 0));
  PlaceCaptionPanels(*pnLoss1On, *pnLoss1OnValue, GetButtonGridRect(4, w, 1, 2, 0));
  PlaceCaptionPanels(*pnLoss2On, *pnLoss2OnValue, GetButtonGridRect(4, w, 2, 2, 0));
  PlaceCaptionPanels(*pnLoss1, *pnLoss1Value, GetButtonGridRect(5, w, 1, 2, 0));
  PlaceCaptionPanels(*pnLoss2, *pnLoss2Value, GetButtonGridRect(5, w, 2, 2, 0));
  PlaceCaptionPanels(*pnFreq1, *pnFreq1Value, GetButtonGridRect(6, w, 1, 2, 0));
  PlaceCaptionPanels(*pnFreq2, *pnFreq2Value, GetButtonGridRect(6, w, 2, 2, 0));
  PlaceCaptionPanels(*pnLossAtDC, *pnLossAtDCValue, GetButtonGridRect(7, w, 1, 1, 0));
  btAutoExtension->SetBoundsRect(GetButtonGridRect(8, w, 1, 1, 0));
  btOk->SetBoundsRect(GetButtonGridRect(9, w, 1, 1, 0));
}

void TPortExtensionFrm::RefreshValues() {
  const TRange* ch = Channel();
  if (ch == nullptr) return;
  SetValueText(*pnPortExtensionValue, OnOffWord(ch->PortExtensionsEnabled));
  SetValueText(*pnExtensionValue, FormatKindValue(ch->GetPortExtension(0), ukTime));
  SetValueText(*pnLoss1OnValue, OnOffWord(ch->GetExtLoss1Enabled()));
  SetValueText(*pnLoss2OnValue, OnOffWord(ch->GetExtLoss2Enabled()));
  SetValueText(*pnLoss1Value, FormatKindValue(ch->GetExtLoss1(), ukDecibel));
  SetValueText(*pnLoss2Value, FormatKindValue(ch->GetExtLoss2(), ukDecibel));
  // The stored loss frequency is multiplied by 1e6 before formatting; for example, a stored 1500
  // is formatted as 1.5e9.
  SetValueText(*pnFreq1Value, FormatKindValue(ch->GetExtFreq1() * 1e6, ukFrequency));
  SetValueText(*pnFreq2Value, FormatKindValue(ch->GetExtFreq2() * 1e6, ukFrequency));
  SetValueText(*pnLossAtDCValue, FormatKindValue(ch->GetExtLossAtDC(), ukDecibel));
}
