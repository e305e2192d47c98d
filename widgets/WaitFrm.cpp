#include "widgets/WaitFrm.h"

#include <QCoreApplication>
#include <QPointer>
#include <vector>

#include "display/ViewProperties.h"
#include "instrument/Scanner.h"
#include "instrument/SweepWaits.h"
#include "model/Range.h"
#include "model/Services.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

namespace {

TScannerModule& Module() {
  if (ScannerModule == nullptr) throw AbortWith("no sweep control", {});
  return *ScannerModule;
}

// The channels measured: those of the scanner that notify changes.
std::vector<TRange*> MeasuredChannels() {
  std::vector<TRange*> channels;
  if (ScannerModule == nullptr) return channels;
  TScanner& scanner = ScannerModule->GetScanner();
  for (int i = 0; i < scanner.GetCount(); ++i) {
    auto* range = dynamic_cast<TRange*>(scanner.GetItem(i));
    if (range != nullptr && range->ChangeNotify) channels.push_back(range);
  }
  return channels;
}

}  // namespace

TWaitFrm::TWaitFrm(QWidget* owner, bool silent, const std::string& title)
    : TTouchForm(owner, title), Title(title), Silent(silent) {
  SetName("WaitFrm");
  SetPosition(ui::FormPosition::ScreenCenter);
  TopPanel->SetCaption(title);
  ProgressBar = new ui::Gauge(this);
  ProgressBar->SetName("ProgressBar");
  ProgressBar->SetKind(ui::Gauge::Kind::HorizontalBar);
  ProgressBar->SetForeColor(ui::clNavy);
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  btCancel->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    UserCancelled = true;
    SetModalResult(ui::mrCancel);
  };
  IndicationTimer = new ui::Timer(this);
  IndicationTimer->SetInterval(20);
  IndicationTimer->OnTimer = [this](ui::Timer&) { IndicationTimerTimer(); };
  // Every key is the box's; Escape and Cancel cancel.
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState) {
    if (key == ui::vk::Escape || key == ui::vk::Cancel) {
      UserCancelled = true;
      SetModalResult(ui::mrCancel);
    }
    key = 0;
  };
  OnKeyPress = [](ui::Control&, char32_t& key) { key = 0; };
  OnShow = [this](ui::Control&) { FormShow(); };
  OnHide = [this](ui::Control&) { FormHide(); };
  Layout();
}

TWaitFrm::~TWaitFrm() {
  IndicationTimer->SetEnabled(false);
  // A box deleted without its hide leaves no closure of its own behind.
  if (closureSaved_ && ScannerModule != nullptr) {
    ScannerModule->OnSweepDone = std::move(savedClosure_);
    closureSaved_ = false;
  }
}

void TWaitFrm::Layout() {
  if (Silent) {
    SetBounds(0, 0, 0, 0);
    return;
  }
  ApplyButtonFont();
  const int f = ViewProperties->FieldHeight;
  const int m = ViewProperties->Margin;
  const int w10 = ButtonTextWidth(std::string(10, 'H'));
  const int width = 2 * w10 + 3 * m;
  SetClientSize(width, 3 * f + 4 * m);
  TopPanel->SetBoundsRect(ui::Rect(m, m, width - m, f + m));
  ProgressBar->SetBoundsRect(ui::Rect(m, f + 2 * m, width - m, 2 * f + 2 * m));
  btCancel->SetBoundsRect(ui::Rect(m, 2 * f + 3 * m, width - m, 3 * f + 3 * m));
}

void TWaitFrm::FormPaint() {
  if (!Silent) TTouchForm::FormPaint();
}

void TWaitFrm::FormShow() {
  TScannerModule& module = Module();
  if (!Silent) {
    int points = 0;
    for (TRange* r : MeasuredChannels()) points += r->GetCount();
    ProgressBar->SetMinValue(0);
    ProgressBar->SetMaxValue(points);
    ProgressBar->SetProgress(0);
  }
  IndicationTimer->SetEnabled(true);
  module.StopSweep();
  savedClosure_ = module.OnSweepDone;
  closureSaved_ = true;
  QPointer<TWaitFrm> self(this);
  module.OnSweepDone = [self](TFObject*) {
    if (self) self->SweepDone();
  };
  interrupts_ = TSweepWaits::Interrupts();
  losses_ = TSweepWaits::LinkLosses();
  module.StartSweep(0);
  // A bus-triggered start only waits for the trigger.
  if (module.TriggerSource == TScannerModule::SourceBus) module.Trigger();
  startedStopped_ = module.GetScanner().GetState() == TScanner::STOP;
}

void TWaitFrm::SweepDone() { SetModalResult(ui::mrOk); }

void TWaitFrm::IndicationTimerTimer() {
  if (ScannerModule == nullptr || !ScannerModule->GetScanner().Connected || startedStopped_) {
    SetModalResult(ui::mrAbort);
    return;
  }
  // Nothing will deliver the sweep any more: the engine neither measures nor holds an armed
  // list (a stop or a restart into a bus wait after the start), it sleeps, a client's ABOR
  // or close interrupted the waits, or a link fault ended the link (a renewal may have made it
  // again before this looks). The sweep-done closure runs before any stop that follows
  // it, so a finished sweep is never taken for one of these.
  const TScanner& scanner = ScannerModule->GetScanner();
  const bool decided = ModalResult() != ui::mrNone;  // a finished sweep's Ok stays Ok
  const bool idle = scanner.GetState() != TScanner::MEAS && !scanner.IsExternalArmed();
  if (!decided && (idle || scanner.GetStandby() || TSweepWaits::Interrupts() != interrupts_ ||
                   TSweepWaits::LinkLosses() != losses_)) {
    SetModalResult(ui::mrAbort);
    return;
  }
  if (Silent) return;
  int done = 0;
  for (TRange* r : MeasuredChannels()) done += r->LastPointIndex;
  ProgressBar->SetProgress(done);
}

void TWaitFrm::FormHide() {
  IndicationTimer->SetEnabled(false);
  if (closureSaved_ && ScannerModule != nullptr) {
    ScannerModule->OnSweepDone = std::move(savedClosure_);
    closureSaved_ = false;
  }
  for (TRange* r : MeasuredChannels()) {
    if (r->GetCount() != r->LastPointIndex + 1) {
      SetModalResult(ui::mrAbort);
      break;
    }
  }
}

bool TSweepWaitBox::Run(const std::string& caption) {
  TWaitFrm box(ui::Form::MainForm(), false, caption);
  const int result = box.ShowModal();
  TSweepWaits::LastBoxFailed = result != ui::mrOk && !box.UserCancelled;
  return result == ui::mrOk;
}
