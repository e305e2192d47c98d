/*
 * Runs the automatic port extension dialog. The method, the user span frequencies and the two fit
 * options live on CalibratorModule and are edited in place there, while the open and short
 * measurements are copies owned by the dialog. MeasureStandard sweeps a temporary channel that
 * takes the active channel's settings and user calibration, with port extensions off, and copies
 * its points. btApplyMouseDown hands the copies and settings to FitAutoExtension and writes the
 * result into the active channel. Changing the method drops both measurements, and Cancel and a
 * successful Apply drop them too. The frequency rows are laid out only for the user span method.
 */
#include "dialogs/calibration/AutoExtensionFrm.h"

#include <QPointer>

#include "base/MeasureUnitTables.h"
#include "base/TranslationKey.h"
#include "calibration/AutoExtensionFit.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "calibration/MeasurementRun.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "dialogs/picklists/PickLists.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "traces/Marker.h"
#include "ui/Keys.h"
#include "ui/Panel.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

namespace {

// Method names, picked by the module's AutoExtMethod through WordOf.
const char* const kMethodNames[] = {"Current Span", "User Span", "Active Marker"};

// Null once the main window is gone or shut down.
TRange* MainActiveChannel() { return LiveMainFrm() != nullptr ? MainFrm->GetActiveChannel() : nullptr; }

}  // namespace

TAutoExtensionFrm::TAutoExtensionFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Auto Extension Port")) {
  SetName("AutoExtensionFrm");
  pnMethod = MakeCaptionPanel("pnMethod", TranslationKey("Method"));
  pnMethodValue = MakeValuePanel("pnMethodValue");
  pnFreq1 = MakeCaptionPanel("pnFreq1", TranslationKey("Frequency 1"));
  pnFreq1Value = MakeValuePanel("pnFreq1Value");
  pnFreq2 = MakeCaptionPanel("pnFreq2", TranslationKey("Frequency 2"));
  pnFreq2Value = MakeValuePanel("pnFreq2Value");
  pnIncludeLoss = MakeCaptionPanel("pnIncludeLoss", TranslationKey("Include Loss"));
  pnIncludeLossValue = MakeValuePanel("pnIncludeLossValue");
  pnAdjustMismatch = MakeCaptionPanel("pnAdjustMismatch", TranslationKey("Adjust Mismatch"));
  pnAdjustMismatchValue = MakeValuePanel("pnAdjustMismatchValue");
  MakeStandardPresses(*this, {{"Open", &btOpen, &pnOpen}, {"Short", &btShort, &pnShort}});
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  btApply = MakeButton(this, "btApply", TranslateText("Apply"));

  BindRow(*pnMethod, *pnMethodValue, [this] { MethodMouseDown(); });
  // Both fit options are switches on the module: without a module they read as off and a toggle is
  // dropped.
  BindSwitchRow(
      *pnIncludeLoss, *pnIncludeLossValue,
      [] { return CalibratorModule != nullptr && CalibratorModule->AutoExtIncludeLoss; },
      [](bool on) {
        if (CalibratorModule != nullptr) CalibratorModule->AutoExtIncludeLoss = on;
      });
  BindSwitchRow(
      *pnAdjustMismatch, *pnAdjustMismatchValue,
      [] { return CalibratorModule != nullptr && CalibratorModule->AutoExtAdjustMismatch; },
      [](bool on) {
        if (CalibratorModule != nullptr) CalibratorModule->AutoExtAdjustMismatch = on;
      });
  // One guarded pointer serves both keypad callbacks, which may run after the dialog is gone.
  QPointer<TAutoExtensionFrm> self(this);
  // Both frequency rows share one handler: freq is a member pointer to the module field the row
  // edits, and english is the text translated for the keypad title.
  for (auto [caption, value, freq, english] :
       {std::tuple{pnFreq1, pnFreq1Value, &TCalibratorModule::AutoExtFreq1, "Frequency 1"},
        std::tuple{pnFreq2, pnFreq2Value, &TCalibratorModule::AutoExtFreq2, "Frequency 2"}}) {
    BindRow(*caption, *value, [this, self, freq, english] {
      // The value is stored as given, in the unit that RefreshValues multiplies by 1e6 for
      // display. The setter writes to the module even when the dialog is gone, but refreshes only
      // a dialog that still exists.
      OpenKeypad(
          TranslateText(english), 1, ukFrequency,
          [self, freq](double MHz) {
            if (CalibratorModule != nullptr) CalibratorModule->*freq = MHz;
            if (self) self->RefreshValues();
          },
          [freq]() -> double { return CalibratorModule != nullptr ? CalibratorModule->*freq : 0.0; });
      RefreshValues();
    });
  }
  // Open and Short measure the same way; only the copy that receives the sweep differs.
  BindButton(*btOpen, [this] { MeasureStandard(false); });
  BindButton(*btShort, [this] { MeasureStandard(true); });
  BindButton(*btCancel, [this] { btCancelMouseDown(); });
  BindButton(*btApply, [this] { btApplyMouseDown(); });
  // Enter cancels here as Escape does: applying is a deliberate press.
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState) {
    if (key == ui::vk::Escape || key == ui::vk::Cancel || key == ui::vk::Return) {
      key = 0;
      btCancelMouseDown();
    }
  };

  // Values are filled before layout; the layout depends only on AutoExtMethod.
  RefreshValues();
  ArrangeControls();
}

TAutoExtensionFrm::~TAutoExtensionFrm() = default;

void TAutoExtensionFrm::ArrangeControls() {
  // The frequency pair takes one extra row: the user span method asks for 8 frame rows, the other
  // methods for 7.
  const bool userSpan = CalibratorModule != nullptr && CalibratorModule->AutoExtMethod == aemUserSpan;
  ArrangeFrame(userSpan ? 8 : 7);
  const int w = Width();
  int row = 2;
  PlaceCaptionPanels(*pnMethod, *pnMethodValue, GetButtonGridRect(row++, w, 1, 1, 0));
  if (userSpan) {
    // Frequency 1 and Frequency 2 share one row, as its first and second half.
    PlaceCaptionPanels(*pnFreq1, *pnFreq1Value, GetButtonGridRect(row, w, 1, 2, 0));
    PlaceCaptionPanels(*pnFreq2, *pnFreq2Value, GetButtonGridRect(row, w, 2, 2, 0));
    ++row;
  } else {
    // For the other methods the frequency panels are left out of the layout.
    for (ui::Panel* p : {pnFreq1, pnFreq1Value, pnFreq2, pnFreq2Value}) Omit(*p);
  }
  PlaceCaptionPanels(*pnIncludeLoss, *pnIncludeLossValue, GetButtonGridRect(row++, w, 1, 1, 0));
  PlaceCaptionPanels(*pnAdjustMismatch, *pnAdjustMismatchValue, GetButtonGridRect(row++, w, 1, 1, 0));
  // The standards take two rows starting at row, so Cancel and Apply sit below them.
  PlaceStandards({{btOpen, pnOpen}, {btShort, pnShort}}, row, w);
  row += 2;
  btCancel->SetBoundsRect(GetButtonGridRect(row, w, 1, 2, 0));
  btApply->SetBoundsRect(GetButtonGridRect(row, w, 2, 2, 0));
}

void TAutoExtensionFrm::RefreshValues() {
  if (CalibratorModule == nullptr) return;
  SetValueText(*pnMethodValue, TranslateText(WordOf(kMethodNames, CalibratorModule->AutoExtMethod)));
  // The module keeps these in the keypad's unit; multiplied by 1e6 before formatting, so a stored
  // 1500 is formatted as 1.5e9.
  SetValueText(*pnFreq1Value, FormatKindValue(CalibratorModule->AutoExtFreq1 * 1e6, ukFrequency));
  SetValueText(*pnFreq2Value, FormatKindValue(CalibratorModule->AutoExtFreq2 * 1e6, ukFrequency));
  SetValueText(*pnIncludeLossValue, OnOffWord(CalibratorModule->AutoExtIncludeLoss));
  SetValueText(*pnAdjustMismatchValue, OnOffWord(CalibratorModule->AutoExtAdjustMismatch));
  // Each standard's indicator shows whether a copy is held for it.
  pnOpen->SetColor(OpenRange ? kMeasuredColor : kNotMeasuredColor);
  pnShort->SetColor(ShortRange ? kMeasuredColor : kNotMeasuredColor);
  const bool enabled = MeasureEnabled();
  btOpen->SetEnabled(enabled);
  btShort->SetEnabled(enabled);
}

bool TAutoExtensionFrm::MeasureEnabled() const {
  // Measuring is blocked only for the active marker method when there is no active marker. Without
  // a module it counts as allowed, but MeasureStandard itself then returns early.
  return CalibratorModule == nullptr || CalibratorModule->AutoExtMethod != aemActiveMarker ||
         ActiveMarker() != nullptr;
}

void TAutoExtensionFrm::DeleteMeasurements() {
  OpenRange.reset();
  ShortRange.reset();
}

void TAutoExtensionFrm::MethodMouseDown() {
  if (CalibratorModule == nullptr || LiveMainFrm() == nullptr) return;
  int method = CalibratorModule->AutoExtMethod;
  ui::Form& owner = *MainFrm;
  const int result = RunSubDialog([&owner, &method] { return RunMethodList(owner, method); });
  // Only a real change of method drops the measurements; picking the same method again keeps them.
  if (result == ui::mrOk && CalibratorModule != nullptr && method != CalibratorModule->AutoExtMethod) {
    CalibratorModule->AutoExtMethod = method;
    DeleteMeasurements();
  }
  // Laid out again whatever the result, because the method decides whether the frequency rows are
  // shown.
  ArrangeControls();
  RefreshValues();
}

void TAutoExtensionFrm::MeasureStandard(bool isShort) {
  // Needs the scanner and calibration modules, the wait box, a connected scanner, no other
  // measurement run, and a method that can measure now.
  if (ScannerModule == nullptr || CalibratorModule == nullptr || CalibratorModule->WaitBox == nullptr) return;
  if (!ScannerModule->GetScanner().Connected || TMeasurementRun::IsRunning() || !MeasureEnabled()) return;
  TRange* active = MainActiveChannel();
  if (active == nullptr) return;
  const TCalibr* user = CalibratorModule->GetUserCalibr();
  // The user calibration's terms, or null when there is no user calibration; the temporary channel
  // is given whichever it is.
  const TCalRange* terms = user != nullptr ? user->Terms : nullptr;

  // The dialog may be deleted while the wait box runs (automation runs inside the modal loop):
  // the copy is made before the run ends and handed over only to a dialog that still exists.
  QPointer<TAutoExtensionFrm> self(this);
  std::unique_ptr<TRange> copy;
  {
    // The run's channel exists only inside this block, so anything kept must be copied out before
    // run is destroyed.
    TMeasurementRun run(*ScannerModule);
    TRange& channel = run.GetChannel();
    channel.CopySettingsFrom(*active, true);
    channel.AttachCalibration(terms);
    // Settings and calibration come from the active channel, but port extensions are off for this
    // sweep.
    channel.SetPortExtensionsEnabled(false);
    channel.SetChangeNotify(true);
    // The scan list is rebuilt after the channel is set up, before the wait box starts the sweep.
    ScannerModule->RebuildScanList();
    if (CalibratorModule->WaitBox->Run(TranslateText("Auto Extension"))) {
      // The copy is built with a null argument and owned by the dialog. Settings are copied first
      // so it has a point count, then the point data of data set 0 is copied point by point.
      copy = std::make_unique<TRange>(nullptr);
      copy->CopySettingsFrom(channel, true);
      // The smaller of the two counts bounds the loop, so neither side is read past its end.
      const int n = std::min(copy->GetCount(), channel.GetCount());
      for (int i = 0; i < n; ++i) copy->SetPointData(0, i, channel.GetPointData(0, i));
    }
  }
  if (!self) return;
  (isShort ? ShortRange : OpenRange) = std::move(copy);
  RefreshValues();
}

void TAutoExtensionFrm::btCancelMouseDown() {
  DeleteMeasurements();
  CloseWith(ui::mrCancel);
}

void TAutoExtensionFrm::btApplyMouseDown() {
  if (CalibratorModule == nullptr) return;
  // Collects the held measurements and the module's settings into the single input the fit takes.
  TAutoExtensionInput in;
  in.Open = OpenRange.get();
  in.Short = ShortRange.get();
  in.Method = CalibratorModule->AutoExtMethod;
  in.Freq1 = CalibratorModule->AutoExtFreq1;
  in.Freq2 = CalibratorModule->AutoExtFreq2;
  in.IncludeLoss = CalibratorModule->AutoExtIncludeLoss;
  in.AdjustMismatch = CalibratorModule->AutoExtAdjustMismatch;
  // With nothing measured, Apply acts as Cancel.
  if (in.Open == nullptr && in.Short == nullptr) {
    btCancelMouseDown();
    return;
  }
  // The active marker's argument is passed to the fit; with no active marker the press is ignored
  // and the dialog stays open.
  if (in.Method == aemActiveMarker) {
    const TMarker* marker = ActiveMarker();
    if (marker == nullptr) return;
    in.Marker = marker->GetArgument();
  }
  const std::optional<TAutoExtensionValues> values = FitAutoExtension(in);
  TRange* channel = MainActiveChannel();
  // If the fit gives no result, or there is no active channel, the dialog closes as Cancel and the
  // channel is not changed.
  if (!values || channel == nullptr) {
    btCancelMouseDown();
    return;
  }
  // Written to whichever channel is active at the moment of Apply.
  ApplyAutoExtension(*channel, *values);
  DeleteMeasurements();
  CloseWith(ui::mrOk);
}
