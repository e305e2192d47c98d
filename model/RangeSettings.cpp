/*
 * Converts a TRangeSettings to and from a fixed little-endian byte layout, and limits the values
 * such a record may hold. WriteBytes and ReadBytes use the same offsets, ending with a 4-byte
 * count at 148. ReadBytes takes every value as stored; SanitizeRangeSettings replaces non-finite
 * numbers with fallbacks and limits counts, modes and ranges.
 */
#include "model/RangeSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/LittleEndian.h"
#include "model/ValueLimits.h"

// The buffer must hold ByteSize bytes. Zeroing it first makes the bytes between fields, such as 49
// to 55 after the one-byte flag at 48, always zero, so equal settings give equal bytes.
void TRangeSettings::WriteBytes(uint8_t* out) const {
  std::memset(out, 0, ByteSize);
  le::PutI32(out + 0, SweepMode);
  le::PutI32(out + 4, NPoints);
  le::PutF64(out + 8, MinFrequency);
  le::PutF64(out + 16, MaxFrequency);
  le::PutF64(out + 24, MinPower);
  le::PutF64(out + 32, MaxPower);
  le::PutF64(out + 40, FixedFreq);
  out[48] = FOMState ? 1 : 0;
  le::PutF64(out + 56, FOMOffset[0]);
  le::PutF64(out + 64, FOMOffset[1]);
  le::PutI32(out + 72, FOMMultiplier[0]);
  le::PutI32(out + 76, FOMMultiplier[1]);
  le::PutI32(out + 80, FOMDivider[0]);
  le::PutI32(out + 84, FOMDivider[1]);
  out[88] = FOMAdjust ? 1 : 0;
  le::PutI32(out + 92, FOMAdjPort);
  le::PutF64(out + 96, FOMAdjValue[0]);
  le::PutF64(out + 104, FOMAdjValue[1]);
  le::PutI32(out + 112, CommonIFBW);
  le::PutF64(out + 120, CommonDelay);
  le::PutF64(out + 128, OutputPower);
  le::PutF64(out + 136, PowerSlope);
  out[144] = SegmentListIFBW ? 1 : 0;
  out[145] = SegmentListPower ? 1 : 0;
  out[146] = SegmentListDelay ? 1 : 0;
  le::PutI32(out + 148, SegmentCount);
}

// The input must hold at least 152 bytes, since the last field is 4 bytes at offset 148.
TRangeSettings TRangeSettings::ReadBytes(const uint8_t* in) {
  TRangeSettings r;
  r.SweepMode = le::GetI32(in + 0);
  r.NPoints = le::GetI32(in + 4);
  r.MinFrequency = le::GetF64(in + 8);
  r.MaxFrequency = le::GetF64(in + 16);
  r.MinPower = le::GetF64(in + 24);
  r.MaxPower = le::GetF64(in + 32);
  r.FixedFreq = le::GetF64(in + 40);
  r.FOMState = in[48] != 0;
  r.FOMOffset[0] = le::GetF64(in + 56);
  r.FOMOffset[1] = le::GetF64(in + 64);
  r.FOMMultiplier[0] = le::GetI32(in + 72);
  r.FOMMultiplier[1] = le::GetI32(in + 76);
  r.FOMDivider[0] = le::GetI32(in + 80);
  r.FOMDivider[1] = le::GetI32(in + 84);
  r.FOMAdjust = in[88] != 0;
  r.FOMAdjPort = le::GetI32(in + 92);
  r.FOMAdjValue[0] = le::GetF64(in + 96);
  r.FOMAdjValue[1] = le::GetF64(in + 104);
  r.CommonIFBW = le::GetI32(in + 112);
  r.CommonDelay = le::GetF64(in + 120);
  r.OutputPower = le::GetF64(in + 128);
  r.PowerSlope = le::GetF64(in + 136);
  r.SegmentListIFBW = in[144] != 0;
  r.SegmentListPower = in[145] != 0;
  r.SegmentListDelay = in[146] != 0;
  r.SegmentCount = le::GetI32(in + 148);
  return r;
}

namespace {

// A non-finite value takes the fallback, and the result is then limited to the range lo to hi. For
// example, a NaN adjust value becomes 0, and 0.8 becomes 0.5.
double Limit(double v, double fallback, double lo, double hi) { return ClampOrLow(FiniteOr(v, fallback), lo, hi); }

}  // namespace

void SanitizeRangeSettings(TRangeSettings& s, double deviceMinFrequency, double deviceMaxFrequency) {
  if (s.SweepMode != 0 && s.SweepMode != 1 && s.SweepMode != 3 && s.SweepMode != 4) s.SweepMode = 0;
  // For example, an NPoints of 0 becomes 2.
  s.NPoints = std::max(2, std::min(s.NPoints, 16001));
  // The frequencies are only made finite here, not limited to the device band.
  s.MinFrequency = FiniteOr(s.MinFrequency, deviceMinFrequency);
  s.MaxFrequency = FiniteOr(s.MaxFrequency, deviceMaxFrequency);
  s.MinPower = FiniteOr(s.MinPower, -55.0);
  s.MaxPower = FiniteOr(s.MaxPower, 3.0);
  s.FixedFreq = FiniteOr(s.FixedFreq, (deviceMinFrequency + deviceMaxFrequency) / 2);
  // Offsets are limited to plus or minus the device maximum; a non-finite maximum forces them to
  // 0.
  const double maxOffset = std::fabs(FiniteOr(deviceMaxFrequency, 0.0));
  for (int i = 0; i < 2; ++i) {
    s.FOMOffset[i] = Limit(s.FOMOffset[i], 0.0, -maxOffset, maxOffset);
    s.FOMMultiplier[i] = std::max(-1000, std::min(s.FOMMultiplier[i], 1000));
    s.FOMDivider[i] = std::max(1, std::min(s.FOMDivider[i], 1000));
    s.FOMAdjValue[i] = Limit(s.FOMAdjValue[i], 0.0, -0.5, 0.5);
  }
  if (s.FOMAdjPort != 0 && s.FOMAdjPort != 1) s.FOMAdjPort = 0;
  // The output power is only made finite, while the delay and slope are also limited to their
  // ranges.
  s.CommonDelay = Limit(s.CommonDelay, 0.0, 0.0, 320.0);
  s.OutputPower = FiniteOr(s.OutputPower, -10.0);
  s.PowerSlope = Limit(s.PowerSlope, 0.0, 0.0, 2.0);
}
