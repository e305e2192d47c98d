#pragma once
// One point of a memory trace. The frequency is kept in single precision, as memories store it.
#include "base/Complex.h"
#include "model/FObject.h"

class TMemoPoint : public TFObject {
 public:
  TMemoPoint(TFObject* owner, const TComplex& value, double frequency)
      : TFObject(owner), Frequency(static_cast<float>(frequency)), Value(value) {}

  float Frequency;  // MHz
  TComplex Value;
  // The value was measured in the sweep the memory copied (or read from a file); a point that
  // sweep never reached holds its placeholder and no data.
  bool Measured = true;
};
