/*
 * Keeps four optional in-memory ini documents, addressed by a clamped slot number. Store fills a
 * new document completely and only then swaps it into the slot; Recall reads a slot back into a
 * view. OnChange fires after Store and Clear, but not after Recall.
 */
#include "model/ChannelStore.h"

#include <algorithm>

#include "model/IChannelView.h"

namespace {
const std::string kChannelSection = "Channel";
}  // namespace

TChannelStore* ChannelStore = nullptr;

TChannelStore::TChannelStore() = default;
TChannelStore::~TChannelStore() = default;

// Out-of-range slots are clamped, so -1 becomes 0 and 7 becomes 3; IsSlotUsed refuses them
// instead.
int TChannelStore::ClampSlot(int slot) { return std::max(0, std::min(slot, SlotCount - 1)); }

void TChannelStore::Store(int slot, IChannelView& view, int saveType) {
  // A memory-only document (no file name): never saved.
  auto document = std::make_unique<TMemIniFile>();
  document->WriteInteger(kChannelSection, "SaveType", saveType);
  view.SaveToIni(*document, kChannelSection, saveType);
  // Assigned only after SaveToIni returns, so a writer that throws leaves the slot's old document
  // in place.
  slots_[ClampSlot(slot)] = std::move(document);
  if (OnChange) OnChange(this);
}

void TChannelStore::Recall(int slot, IChannelView& view) {
  TMemIniFile* document = slots_[ClampSlot(slot)].get();
  if (!document) return;
  // A document without the key is loaded with save type 0.
  const int saveType = document->ReadInteger(kChannelSection, "SaveType", 0);
  view.LoadFromIni(*document, kChannelSection, saveType);
  view.RequestRedraw();
}

void TChannelStore::Clear() {
  for (auto& document : slots_) document.reset();
  if (OnChange) OnChange(this);
}

bool TChannelStore::IsSlotUsed(int slot) const { return slot >= 0 && slot < SlotCount && slots_[slot] != nullptr; }
