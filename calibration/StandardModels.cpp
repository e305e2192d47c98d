/*
 * The single-frequency standard models, each passing straight to the inline kernels of
 * standardmodels, so a call here gives bit for bit what the run over a calibration grid gives for
 * the same point.
 */
#include "calibration/StandardModels.h"

#include "calibration/StandardModelKernels.h"

TOffsetLine OffsetLineAt(double f, double delay, double z0, double loss) {
  // For f not finite and positive the kernel returns its default line, with Alpha and Beta zero.
  const standardmodels::TLine line = standardmodels::LineAt(f, delay, z0, loss);
  return TOffsetLine{line.Alpha, line.Beta, line.Zc};
}

TComplex ShortTermination(double f, const double (&l)[4], double zref) {
  return standardmodels::ShortTermination(f, l, zref);
}

TComplex OpenTermination(double f, const double (&c)[4], double zref) {
  return standardmodels::OpenTermination(f, c, zref);
}

TComplex OffsetLineReflection(double f, const TComplex& gammaL, double delay, double z0, double loss,
                              double zref) {
  // gammaL comes back unchanged when the line does not apply or its result is not finite.
  return standardmodels::OffsetLineReflection(f, gammaL, delay, z0, loss, zref);
}

TComplex OffsetLineTransmission(double f, double delay, double z0, double loss, double zref) {
  return standardmodels::OffsetLineTransmission(f, delay, z0, loss, zref);
}
