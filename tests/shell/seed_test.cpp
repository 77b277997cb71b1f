// The seed a new network draws from when the clock gives it.
#include <gtest/gtest.h>

#include "shell/program.h"
#include "state/simulator.h"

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
    uint16_t product = static_cast<uint16_t>(c.h * c.m * c.s);
    EXPECT_EQ(fold_seed(static_cast<int16_t>(product)), c.seed) << c.h << ":" << c.m << ":" << c.s;
  }
}

}  // namespace
}  // namespace quorvel
