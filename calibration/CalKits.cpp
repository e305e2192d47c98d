/*
 * Keeps the kit list, the selected position and at most one temporary kit appended at the end.
 * Every change goes to the owning module, and selecting a kit with a third standard moves the
 * module's reference impedance to that standard's offset Z0.
 */
#include "calibration/CalKits.h"

#include "base/EAbort.h"
#include "calibration/CalKitsModule.h"

TCalKits::TCalKits(TCalKitsModule* module) : TFContainer(module), Module(module) {}

void TCalKits::NotifyChange(TFObject* sender) const {
  if (Module) Module->NotifyChange(sender);
}

TCalKit* TCalKits::GetItem(int i) const {
  if (i < 0 || i >= GetCount()) throw EAbort("Illegal parameter value", 224);
  return static_cast<TCalKit*>(TFContainer::GetItem(i));
}

TCalKit* TCalKits::GetSelected() const {
  return Selected >= 0 && Selected < GetCount() ? static_cast<TCalKit*>(TFContainer::GetItem(Selected)) : nullptr;
}

void TCalKits::SelectKit(int i) {
  if (i < 0 || i >= GetCount()) return;
  Selected = i;
  const TCalKit* kit = GetItem(i);
  // Index 2 is the Load standard. Kits with two or fewer standards leave the reference impedance
  // as it is.
  if (Module && kit->GetStandardCount() > 2) Module->SetReferenceImpedance(kit->GetStandard(2)->GetOffsetZ0());
  NotifyChange(this);
}

void TCalKits::AddTemporaryKit(const std::string& name) {
  // A second call keeps the first temporary kit and ignores the new name.
  if (HasTemporaryKit) return;
  auto* kit = new TCalKit(this, name);
  for (const char* standard : {"Short", "Open", "Load", "Thru", "Open2", "Load2"}) {
    new TCalStd(kit, standard, TCalStdValues{});
  }
  HasTemporaryKit = true;
  NotifyChange(this);
}

void TCalKits::RemoveTemporaryKit() {
  if (!HasTemporaryKit || GetCount() == 0) return;
  delete TFContainer::GetItem(GetCount() - 1);
  HasTemporaryKit = false;
  // Falls back to the first kit, since the selection may have pointed at the removed one.
  Selected = 0;
  NotifyChange(this);
}
