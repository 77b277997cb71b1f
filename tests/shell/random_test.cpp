/*
 * Pins the numbers fold_seed makes from a clock time, and the sequence random_weight draws from a
 * float seed that it updates in place on each call.
 */
#include <gtest/gtest.h>

#include "network/random_weights.h"
#include "shell/program.h"
#include "shell/simulator.h"

namespace quorvel {
namespace {

TEST(SeedFromClock, FoldsTheClockProduct) {
  struct Case {
    int h, m, s;
    float seed;
  };
  const Case cases[] = {
      {10, 59, 59, 30726.0f},       // 34810 read as -30726, negated
      {12, 30, 45, 16200.0f},       // positive product stays
      {0, 30, 45, 2147483648.0f},   // zero product: 2147483646 stored as 2^31
  };
  for (const Case& c : cases) {
    // The product wraps to 16 bits here, before its sign is read.
    uint16_t product = static_cast<uint16_t>(c.h * c.m * c.s);
    EXPECT_EQ(fold_seed(static_cast<int16_t>(product)), c.seed) << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST(RandomWeight, StateIsRoundedToSinglePrecision) {
  float seed = 16200.0f;
  float w = random_weight(seed, -1.0f, 1.0f);
  // 16200 times 16807 is 272273400, but floats of that size lie 32 apart, so 272273408 is stored.
  EXPECT_EQ(seed, 272273408.0f);
  EXPECT_NEAR(w, -0.7464f, 1e-4);

  seed = 2147483648.0f;
  float first = random_weight(seed, -1.0f, 1.0f);
  // 2147483648 is 1 modulo 2147483647, so this step gives 1 times 16807.
  EXPECT_EQ(seed, 16807.0f);
  EXPECT_EQ(first, static_cast<float>(2.0 * static_cast<double>(16807.0f / 2147483647.0f) - 1.0));
  EXPECT_NEAR(first, -0.9999843f, 1e-7);
  random_weight(seed, -1.0f, 1.0f);
  // 16807 squared is 282475249, which again rounds to a multiple of 32.
  EXPECT_EQ(seed, 282475264.0f);
  random_weight(seed, -1.0f, 1.0f);
  EXPECT_EQ(seed, 1622902144.0f);
}

TEST(RandomWeight, SeedOneStartsTheSameSequence) {
  float a = 1.0f;
  float b = 2147483648.0f;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(random_weight(a, -1, 1), random_weight(b, -1, 1));
}

TEST(RandomWeight, EqualLimitsGiveThatValue) {
  float seed = 16200.0f;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(random_weight(seed, 0.25f, 0.25f), 0.25f);
}

}  // namespace
}  // namespace quorvel
