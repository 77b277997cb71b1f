#include "network/random_weights.h"

#include <cstdint>

namespace quorvel {

namespace {
constexpr double kModulus = 2147483647.0;
constexpr double kMultiplier = 16807.0;
constexpr double kQuotient = 127773.0;
constexpr double kRemainder = 2836.0;

// The next seed by the formula in double precision, for any seed.
float next_seed(double s) {
  const long k = static_cast<long>(s / kQuotient);
  const float lo = static_cast<float>(s - static_cast<double>(k) * kQuotient);
  const float t = static_cast<float>(static_cast<double>(lo) * kMultiplier - static_cast<double>(k) * kRemainder);
  return t > 0.0f ? t : static_cast<float>(static_cast<double>(t) + kModulus);
}

// The same for a whole-number seed below 2^32, as every seed is from the
// first draw on, in integers: the quotient truncated is then the integer
// quotient (a quotient that is not whole is at least 1/127773 from the next
// whole number, far more than its rounding), and every step before the
// roundings to single precision is exact in both. The chain from one draw
// to the next is then a few integer operations instead of a division and
// eight conversions.
float next_whole_seed(std::uint32_t s) {
  const std::uint32_t k = s / 127773u;
  const std::uint32_t lo = s - k * 127773u;
  const float t = static_cast<float>(std::int64_t{lo} * 16807 - std::int64_t{k} * 2836);
  return t > 0.0f ? t : static_cast<float>(static_cast<std::int64_t>(t) + 2147483647);
}

}  // namespace

float random_weight(float& seed, float lower, float upper) {
  const double s = seed;
  const bool whole = s >= 0.0 && s < 4294967296.0 && static_cast<double>(static_cast<std::uint32_t>(s)) == s;
  seed = whole ? next_whole_seed(static_cast<std::uint32_t>(s)) : next_seed(s);
  const float u = static_cast<float>(static_cast<double>(seed) / kModulus);
  return static_cast<float>((static_cast<double>(upper) - static_cast<double>(lower)) *
                                static_cast<double>(u) +
                            static_cast<double>(lower));
}

}  // namespace quorvel
