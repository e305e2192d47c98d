/*
 * Moves a handler into a notification slot and back out. Install first restores any earlier
 * takeover, so one hook holds at most one slot at a time. Both the slot and its owner are looked
 * up again at each use through the TSlot functions.
 */
#include "dialogs/calibration/DialogHook.h"

#include "calibration/CalKitsModule.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "shell/MainFrm.h"

void TDialogHook::Install(TSlot slot, std::function<void()> handler) {
  Restore();
  // If the slot cannot be reached now, the hook stays uninstalled and the handler is dropped.
  THandler* target = slot ? slot() : nullptr;
  if (target == nullptr) return;
  slot_ = std::move(slot);
  saved_ = *target;
  *target = TMine{this, std::move(handler)};
  installed_ = true;
}

void TDialogHook::Restore() {
  if (!installed_) return;
  installed_ = false;
  THandler* target = slot_();
  if (target == nullptr) return;
  // The Owner pointer marks this hook's own handler. If someone else has since replaced it, their
  // handler stays and the saved one is discarded.
  const TMine* mine = target->target<TMine>();
  if (mine != nullptr && mine->Owner == this) *target = saved_;
  saved_ = nullptr;
}

TDialogHook::TSlot TDialogHook::ActiveViewChanged() {
  return []() -> THandler* { return LiveMainFrm() != nullptr ? &MainFrm->OnActiveViewChanged : nullptr; };
}

TDialogHook::TSlot TDialogHook::KitsChanged() {
  return []() -> THandler* { return CalKitsModule != nullptr ? &CalKitsModule->OnChange : nullptr; };
}
