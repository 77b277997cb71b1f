// The error curve in bounded memory: once full it keeps every other sample,
// and so on, the kept ones evenly spaced from the first, no eta reset lost.
#include "training/error_curve.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

constexpr long kMost = static_cast<long>(ErrorCurve::kMostSamples);

TEST(ErrorCurveBound, ManySamplesAreThinnedEvenlyAndKeepTheirResets) {
  struct Case {
    long taken;
    long spacing;  // of the samples kept
    long kept;
  };
  const Case cases[] = {
      {kMost, 1, kMost},
      {kMost + 1, 2, kMost / 2 + 1},
      {2 * kMost, 2, kMost},
      {2 * kMost + 1, 4, kMost / 2 + 1},
      {5 * kMost + 3, 8, 5 * kMost / 8 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken);
    ErrorCurve curve;
    // An eta reset in every 3rd sample taken: each kept sample shows one
    // when one was taken since the sample kept before it.
    for (long k = 0; k < c.taken; ++k) curve.add({20 * (k + 1), static_cast<float>(k), 0.0f, k % 3 == 2});
    const std::vector<ErrorSample>& s = curve.samples();
    EXPECT_EQ(curve.spacing(), c.spacing);
    ASSERT_EQ(static_cast<long>(s.size()), c.kept);
    EXPECT_LE(s.capacity(), ErrorCurve::kMostSamples);
    long bad = 0;
    for (long i = 0; i < c.kept; ++i) {
      const long k = i * c.spacing;  // taken as the k-th
      const long before = i == 0 ? -1 : k - c.spacing;
      const bool reset_since = (k + 1) / 3 > (before + 1) / 3;  // a j in (before, k] with j % 3 == 2
      const ErrorSample& p = s[static_cast<std::size_t>(i)];
      if (p.epoch != 20 * (k + 1) || p.error != static_cast<float>(k) || p.eta_reset != reset_since) ++bad;
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST(ErrorCurveBound, ClearingStartsOverAtFullResolution) {
  ErrorCurve curve;
  for (long k = 0; k <= kMost; ++k) curve.add({20 * (k + 1), 0.5f, 0.0f, false});
  curve.count_epochs(20 * (kMost + 1));
  ASSERT_EQ(curve.spacing(), 2);
  curve.clear();
  EXPECT_EQ(curve.spacing(), 1);
  EXPECT_EQ(curve.epochs(), 0);
  EXPECT_TRUE(curve.samples().empty());
  curve.add({20, 0.25f, 0.0f, false});
  curve.add({40, 0.125f, 0.0f, false});
  EXPECT_EQ(curve.samples().size(), 2u);
}

}  // namespace
}  // namespace quorvel
