#pragma once
// The probe built for a processor with fused multiply-add: it solves two points at a time and one
// at a time and counts the points whose bits differ.

namespace pairsolveprobe {

struct TProbeResult {
  int Points = 0;
  int Differing = 0;
};

// The closed one-port solve (Short, Open, Load) over n points of a port whose terms move with
// frequency.
TProbeResult OnePortSolve(int n);
// The kit's offset Short and Open over n frequencies up to the top of the band.
TProbeResult KitModels(int n);

}  // namespace pairsolveprobe
