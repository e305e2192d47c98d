// Solving two points at a time gives the bits of solving them one at a time also when the
// calibration sources are built for a processor with fused multiply-add, where the compiler may
// fuse a multiply and an add of one form and not of the other.
#include <gtest/gtest.h>

#include "PairSolveBitsFma.h"

namespace {

bool ProcessorHasFma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
}

TEST(PairSolveBitsFma, OnePortSolveGivesTheSingleBits) {
  if (!ProcessorHasFma()) GTEST_SKIP() << "the processor has no fused multiply-add";
  const pairsolveprobe::TProbeResult r = pairsolveprobe::OnePortSolve(2001);
  EXPECT_EQ(r.Points, 2001);
  EXPECT_EQ(r.Differing, 0) << "points whose terms differ between the pair and the single solve";
}

TEST(PairSolveBitsFma, KitModelsGiveTheSingleBits) {
  if (!ProcessorHasFma()) GTEST_SKIP() << "the processor has no fused multiply-add";
  const pairsolveprobe::TProbeResult r = pairsolveprobe::KitModels(2001);
  EXPECT_EQ(r.Points, 2 * 2001);
  EXPECT_EQ(r.Differing, 0) << "frequencies whose kit values differ between the run and the single call";
}

}  // namespace
