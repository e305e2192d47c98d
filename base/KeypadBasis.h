#pragma once
// What a keypad's number means beside its digits, for a keypad whose row reads another setting
// that may change while the keypad is open: the marker a position is read from, the unit the
// trace or the distances are shown in, the marker or trace the number is for.
#include <functional>
#include <string>

struct TKeypadBasis {
  // The unit table the row shows the number in and the unit the getter and setter speak.
  int UnitKind = 0;
  int UnitIndex = 0;
  // What the number counts from, as the row names it ("R" for a marker read from the reference
  // marker); empty: from zero. A change of it or of the unit changes what a typed number means.
  std::string Origin;
  // The keypad's caption as the row names the value now ("Δ1 Frequency"); empty: the title the
  // keypad opened with.
  std::string Caption;
  // Why nothing can be set any more (what the number was for is gone); empty while it can.
  std::string Refusal;

  bool operator==(const TKeypadBasis&) const = default;
};

// Reads the basis as it is now; called while the keypad is up and once more at its Ok.
using TKeypadBasisReader = std::function<TKeypadBasis()>;

// The basis of a keypad whose number is for one record only (a trace, a channel): `lost` says
// why that record is no longer the one its row sets (deleted, another made the active one), and
// nothing while it is. The keypad's Ok then gives that refusal: a typed number is never dropped
// unsaid, nor set on another record. basis: what else the number's meaning follows.
inline TKeypadBasisReader ForRecord(std::function<std::string()> lost, TKeypadBasisReader basis = {}) {
  return [lost = std::move(lost), basis = std::move(basis)] {
    TKeypadBasis b = basis ? basis() : TKeypadBasis{};
    if (b.Refusal.empty()) b.Refusal = lost();
    return b;
  };
}
