#pragma once
// What a keypad's number means beside its digits, for a keypad whose row reads another setting
// that may change while the keypad is open: the marker a position is read from, the unit the
// trace or the distances are shown in, the marker or trace the number is for.
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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
  // What the row's setter can take, in the getter's and setter's unit: a typed value outside is
  // refused at Ok, naming the bound in the unit typed, so that no clamp of the setter (and nothing
  // that follows from it) acts on a typo. Infinite: no bound on that side.
  double Low = -std::numeric_limits<double>::infinity();
  double High = std::numeric_limits<double>::infinity();
  // A gap inside the range that the setter would move a value out of (a span narrower than the
  // sweep's points take becomes the narrowest or none): a value strictly between the two is
  // refused as well. None while GapHigh <= GapLow.
  double GapLow = 0.0;
  double GapHigh = 0.0;
  // The values the setter takes, where it takes the nearest of a few (a segment's bandwidth):
  // another value is refused. Empty: any in the range.
  std::vector<double> Choices;
  // The step the setter rounds a value to, in the getter's and setter's unit (a power to 0.05 dB):
  // a value off it is refused, naming the two nearest it could take. 0: none.
  double Step = 0.0;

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

// What the row can take, as (lowest, highest) in the setter's unit, read as the basis is.
using TKeypadRangeReader = std::function<std::pair<double, double>()>;

// The basis `basis` (or none) with the row's range added.
inline TKeypadBasisReader WithinRange(TKeypadRangeReader range, TKeypadBasisReader basis = {}) {
  return [range = std::move(range), basis = std::move(basis)] {
    TKeypadBasis b = basis ? basis() : TKeypadBasis{};
    if (range) std::tie(b.Low, b.High) = range();
    return b;
  };
}

// A fixed range.
inline TKeypadBasisReader WithinRange(double low, double high, TKeypadBasisReader basis = {}) {
  return WithinRange([low, high] { return std::make_pair(low, high); }, std::move(basis));
}

// The basis `basis` with a gap inside its range, read as the basis is (see GapLow).
inline TKeypadBasisReader WithGap(TKeypadRangeReader gap, TKeypadBasisReader basis) {
  return [gap = std::move(gap), basis = std::move(basis)] {
    TKeypadBasis b = basis ? basis() : TKeypadBasis{};
    if (gap) std::tie(b.GapLow, b.GapHigh) = gap();
    return b;
  };
}

// The basis `basis` of a row whose setter takes the nearest of a few values (see Choices).
inline TKeypadBasisReader OneOf(std::vector<double> choices, TKeypadBasisReader basis) {
  return [choices = std::move(choices), basis = std::move(basis)] {
    TKeypadBasis b = basis ? basis() : TKeypadBasis{};
    b.Choices = choices;
    return b;
  };
}

// The basis `basis` of a row whose setter rounds a value to a step (see Step): the caller passes
// the constant its setter rounds with, so that the two cannot drift apart.
inline TKeypadBasisReader OnStep(double step, TKeypadBasisReader basis) {
  return [step, basis = std::move(basis)] {
    TKeypadBasis b = basis ? basis() : TKeypadBasis{};
    b.Step = step;
    return b;
  };
}

// The setter of a setting that takes whole numbers only (a count, a number of digits, an
// address, a bit): the keypad refuses a fraction typed for it, which the setter would cut.
struct TWholeSetter {
  std::function<void(double)> Set;
  void operator()(double value) const {
    if (Set) Set(value);
  }
};

// A setter that calls `original` (with what it adds around it), of whole numbers when that is.
inline std::function<void(double)> LikeSetter(const std::function<void(double)>& original,
                                              std::function<void(double)> around) {
  if (original.target<TWholeSetter>() != nullptr) return TWholeSetter{std::move(around)};
  return around;
}
