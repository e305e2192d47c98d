/*
 * Builds one fixture point per channel point at the same frequencies, fills their S-parameters
 * from the network interpolated at each frequency, and caches each point's inverse transfer
 * matrix. Call Fill before PrepareInverseTransfer, which reads the filled values; a later Fill
 * leaves the cache stale until it is prepared again.
 */
#include "model/FixtRange.h"

#include "base/ComplexMatrix.h"
#include "model/FixtParam.h"
#include "model/Range.h"

TFixtRange::TFixtRange(TFObject* owner, const TRange& channel) : TFContainer(owner) {
  const int n = channel.GetCount();
  Items.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) new TFixtPoint(this, channel.GetPointFrequency(i));
}

void TFixtRange::Fill(const TFixtParam& network) {
  for (int i = 0, n = GetCount(); i < n; ++i) {
    TFixtPoint* p = GetPoint(i);
    const TSParams s = network.InterpolateAt(p->Frequency);
    p->S11 = s.S11;
    p->S21 = s.S21;
    p->S12 = s.S12;
    p->S22 = s.S22;
  }
}

void TFixtRange::PrepareInverseTransfer() {
  // Sized to the point count, which is what HasInverseTransfer compares against.
  inverseTransfer_.resize(static_cast<size_t>(GetCount()));
  for (int i = 0, n = GetCount(); i < n; ++i) {
    const TFixtPoint* p = GetPoint(i);
    inverseTransfer_[static_cast<size_t>(i)] = InvertMatrix2x2(SParamsToTParams({p->S11, p->S12, p->S21, p->S22}));
  }
}
