/*
 * Shows and edits the distance settings of the scanner module and the transform window of the
 * active trace, as six caption and value rows with an Ok button. Each row is bound to an action: a
 * pick list, the factory's cable editor, a switch, or a keypad. Every action ends with
 * RefreshValues, so the value texts follow the engine once a list, editor or keypad closes. The
 * keypad setters hold a QPointer and refresh only while the dialog still exists.
 */
#include "dialogs/traces/DtfSettingsDialog.h"

#include <QPointer>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/picklists/PickLists.h"
#include "display/RangeView.h"
#include "instrument/CableStd.h"
#include "instrument/ScannerModule.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

namespace {

// WordOf indexes this with module.MetricSystem, so index 0 is time, 1 metric and 2 imperial. An
// empty word leaves the row's current text.
constexpr const char* kUnitWords[] = {"Time, ns", "Metric, m", "Imperial, ft"};
// Indexed by the active trace's transform window. An empty word leaves the text as it is.
constexpr const char* kWindowWords[] = {"Minimum", "Normal", "Maximum"};

}  // namespace

TDTFSettingsFrm::TDTFSettingsFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("DTF Settings")) {
  SetName("DTFSettingsFrm");
  SetKeyHandler(true);
  pnDTFUnit = MakeCaptionPanel("pnDTFUnit", TranslationKey("DTF Unit"));
  pnDTFUnitValue = MakeValuePanel("pnDTFUnitValue");
  pnCable = MakeCaptionPanel("pnCable", TranslationKey("Cable"));
  pnCableValue = MakeValuePanel("pnCableValue");
  pnVelocity = MakeCaptionPanel("pnVelocity", TranslationKey("Velocity"));
  pnVelocityValue = MakeValuePanel("pnVelocityValue");
  pnCableLoss = MakeCaptionPanel("pnCableLoss", TranslationKey("Cable Loss"));
  pnCableLossValue = MakeValuePanel("pnCableLossValue");
  pnEnableCL = MakeCaptionPanel("pnEnableCL", TranslationKey("Cable Loss Correction"));
  pnEnableCLValue = MakeValuePanel("pnEnableCLValue");
  pnDTFWindow = MakeCaptionPanel("pnDTFWindow", TranslationKey("Kaiser Window"));
  pnDTFWindowValue = MakeValuePanel("pnDTFWindowValue");
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  // The texts of a fresh dialog, kept where a refresh cannot name the value.
  SetValueText(*pnDTFUnitValue, "m");
  SetValueText(*pnCableValue, "RG58, 58B");
  SetValueText(*pnVelocityValue, "0.659");
  SetValueText(*pnCableLossValue, "0.157 dB/m");
  SetValueText(*pnEnableCLValue, "OFF");
  SetValueText(*pnDTFWindowValue, "Normal");

  // The refresh runs even when no main frame exists, so the row still shows the engine's current
  // unit.
  BindRow(*pnDTFUnit, *pnDTFUnitValue, [this] {
    if (TMainFrm* main = LiveMainFrm()) {
      ui::Form& owner = *main;
      RunSubDialog([&owner] { return RunMetricList(owner); });
    }
    RefreshValues();
  });
  BindRow(*pnCable, *pnCableValue, [this] {
    // The name must match the one RegisterTraceDialogs gives the cable editor, or the factory
    // opens nothing.
    if (TMainFrm* main = LiveMainFrm()) RunFactoryDialog(*this, *main, "TCableEditFrm");
    RefreshValues();
  });
  BindRow(*pnDTFWindow, *pnDTFWindowValue, [this] {
    if (TMainFrm* main = LiveMainFrm()) {
      ui::Form& owner = *main;
      RunSubDialog([&owner] { return RunDTFWindowList(owner); });
    }
    RefreshValues();
  });
  // Both lambdas check the module, so without one the switch reads off and a change writes
  // nothing.
  BindSwitchRow(
      *pnEnableCL, *pnEnableCLValue, [] { return ScannerModule != nullptr && ScannerModule->EnableCableLoss; },
      [](bool on) {
        if (ScannerModule != nullptr) ScannerModule->SetCableLossEnabled(on);
      });
  // The keypad's setter may run after this dialog is gone. The QPointer then becomes null and the
  // refresh is skipped, while the module still takes the value.
  QPointer<TDTFSettingsFrm> self(this);
  BindRow(*pnVelocity, *pnVelocityValue, [this, self] {
    // The getter shows 0.0 when there is no module. WithinRange limits the keypad to TCableStd's
    // velocity bounds.
    OpenKeypad(
        TranslateText("Velocity"), 0, ukNone,
        [self](double v) {
          if (ScannerModule != nullptr) ScannerModule->SetVelocityFactor(v);
          if (self) self->RefreshValues();
        },
        [] { return ScannerModule != nullptr ? ScannerModule->VelocityFactor : 0.0; }, 0, TShownUnit::Scaled,
        WithinRange(TCableStd::MinVelocity, TCableStd::MaxVelocity));
    // Redraws once at once. The setter redraws again when a value is accepted.
    RefreshValues();
  });
  BindRow(*pnCableLoss, *pnCableLossValue, [this, self] {
    // Same pattern as the velocity row, in decibels per metre and bounded by TCableStd's loss
    // limits.
    OpenKeypad(
        TranslateText("Cable Loss"), 0, ukDecibelPerMetre,
        [self](double v) {
          if (ScannerModule != nullptr) ScannerModule->SetCableLoss(v);
          if (self) self->RefreshValues();
        },
        [] { return ScannerModule != nullptr ? ScannerModule->CableLoss : 0.0; }, 0, TShownUnit::Scaled,
        WithinRange(TCableStd::MinLoss, TCableStd::MaxLoss));
    RefreshValues();
  });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

TRangeView* TDTFSettingsFrm::ActiveView() {
  TMainFrm* main = LiveMainFrm();
  return main != nullptr ? main->GetActiveView() : nullptr;
}

TMeasurement* TDTFSettingsFrm::ActiveTrace() {
  TRangeView* view = ActiveView();
  if (view == nullptr || view->GetTraces() == nullptr) return nullptr;
  return view->GetTraces()->GetActive();
}

// The controls fill rows 2 to 7 of an eight-row frame, and Ok takes row 8.
void TDTFSettingsFrm::ArrangeControls() {
  ArrangeFrame(8);
  const int w = Width();
  PlaceCaptionPanels(*pnDTFUnit, *pnDTFUnitValue, RowRect(2, w));
  PlaceCaptionPanels(*pnCable, *pnCableValue, RowRect(3, w));
  PlaceCaptionPanels(*pnVelocity, *pnVelocityValue, RowRect(4, w));
  PlaceCaptionPanels(*pnCableLoss, *pnCableLossValue, RowRect(5, w));
  PlaceCaptionPanels(*pnEnableCL, *pnEnableCLValue, RowRect(6, w));
  PlaceCaptionPanels(*pnDTFWindow, *pnDTFWindowValue, RowRect(7, w));
  btOk->SetBoundsRect(RowRect(8, w));
}

// The module rows change only when a module exists. The cable name changes only when
// GetCableStdIndex falls inside CableStds, so an index of -1 keeps the last text, for example the
// fresh "RG58, 58B".
void TDTFSettingsFrm::RefreshValues() {
  if (ScannerModule != nullptr) {
    TScannerModule& module = *ScannerModule;
    if (const char* word = WordOf(kUnitWords, module.MetricSystem); *word != '\0') {
      SetValueText(*pnDTFUnitValue, TranslateText(word));
    }
    const int cable = module.GetCableStdIndex();
    if (cable >= 0 && cable < module.CableStds.Count()) SetValueText(*pnCableValue, module.CableStds[cable].GetName());
    // The pattern keeps at least one integer digit and up to three decimals, so 0.659 shows as
    // "0.659" and 0.66 as "0.66".
    SetValueText(*pnVelocityValue, FormatFloat("###0.###", module.VelocityFactor));
    SetValueText(*pnCableLossValue, FormatKindValue(module.CableLoss, ukDecibelPerMetre));
    SetValueText(*pnEnableCLValue, OnOffWord(module.EnableCableLoss));
  }
  if (const TMeasurement* trace = ActiveTrace()) {
    if (const char* word = WordOf(kWindowWords, GetChannelTransformWindow(*trace)); *word != '\0') {
      SetValueText(*pnDTFWindowValue, TranslateText(word));
    }
  }
}
