// The random generator: against its formula written out with the division,
// and its single-precision state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "network/random_weights.h"

namespace quorvel {
namespace {

// Splits the seed over 127773 into a whole part k and a remainder lo, then forms lo * 16807 - k *
// 2836. The arithmetic is in double, and lo, t, the seed and u are each rounded back to float;
// these rounding points must stay, because the tests compare bit patterns. The cast to long
// truncates toward zero, so for -127773.5 k is -1 and lo is -0.5.
float reference_draw(float& seed, float lower, float upper) {
  const double s = seed;
  const long k = static_cast<long>(s / 127773.0);
  const float lo = static_cast<float>(s - static_cast<double>(k) * 127773.0);
  const float t = static_cast<float>(static_cast<double>(lo) * 16807.0 - static_cast<double>(k) * 2836.0);
  // A result of zero or less is moved up by 2147483647: seed 0 gives t = 0, and the state becomes
  // 2147483648 once rounded to float.
  seed = t > 0.0f ? t : static_cast<float>(static_cast<double>(t) + 2147483647.0);
  const float u = static_cast<float>(static_cast<double>(seed) / 2147483647.0);
  return static_cast<float>((static_cast<double>(upper) - static_cast<double>(lower)) * static_cast<double>(u) +
                            static_cast<double>(lower));
}

// Comparing the representation tells 0.0f from -0.0f, which == treats as equal.
uint32_t bits(float v) {
  uint32_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

TEST(RandomWeights, SameDrawsAsTheFormula) {
  // Whole seeds, those near multiples of the quotient, and seeds no draw
  // makes (fractions, negatives, beyond 2^32) that only a set seed gives.
  const float seeds[] = {1.0f,       2147483646.0f, 127773.0f, 127772.0f,    127774.0f, 255546.0f,
                         16777216.0f, 4.5f,         -3.0f,     -127773.5f,   0.0f,      1e10f,
                         0.25f,      2147483520.0f, 1e-30f,    std::numeric_limits<float>::denorm_min()};
  for (float start : seeds) {
    float a = start, b = start;
    for (int i = 0; i < 20000; ++i) {
      const float x = random_weight(a, -1.0f, 1.0f);
      const float y = reference_draw(b, -1.0f, 1.0f);
      ASSERT_EQ(bits(x), bits(y)) << "seed " << start << " draw " << i;
      ASSERT_EQ(bits(a), bits(b)) << "seed " << start << " draw " << i;
    }
  }
  // A long run from the usual start.
  float a = 1.0f, b = 1.0f;
  for (int i = 0; i < 2000000; ++i) {
    ASSERT_EQ(bits(random_weight(a, -0.5f, 0.25f)), bits(reference_draw(b, -0.5f, 0.25f))) << i;
  }
}

TEST(RandomWeight, StateIsRoundedToSinglePrecision) {
  // With k = 0 the product 16200 * 16807 is 272273400; floats of this size are 32 apart, so the
  // state kept is 272273408.
  float seed = 16200.0f;
  float w = random_weight(seed, -1.0f, 1.0f);
  EXPECT_EQ(seed, 272273408.0f);
  EXPECT_NEAR(w, -0.7464f, 1e-4);

  // Here k is 16807 and lo is 2837, so the next state is 16807 * (2837 - 2836) = 16807, the same
  // one that seed 1 leads to.
  seed = 2147483648.0f;
  float first = random_weight(seed, -1.0f, 1.0f);
  EXPECT_EQ(seed, 16807.0f);
  EXPECT_EQ(first, static_cast<float>(2.0 * static_cast<double>(16807.0f / 2147483647.0f) - 1.0));
  EXPECT_NEAR(first, -0.9999843f, 1e-7);
  random_weight(seed, -1.0f, 1.0f);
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
