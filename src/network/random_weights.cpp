#include "network/random_weights.h"

namespace quorvel {

namespace {
constexpr double kModulus = 2147483647.0;
constexpr double kMultiplier = 16807.0;
constexpr double kQuotient = 127773.0;
constexpr double kRemainder = 2836.0;
}  // namespace

float random_weight(float& seed, float lower, float upper) {
  const double s = seed;
  const long k = static_cast<long>(s / kQuotient);
  const float lo = static_cast<float>(s - static_cast<double>(k) * kQuotient);
  const float t = static_cast<float>(static_cast<double>(lo) * kMultiplier -
                                     static_cast<double>(k) * kRemainder);
  if (t > 0.0f) {
    seed = t;
  } else {
    seed = static_cast<float>(static_cast<double>(t) + kModulus);
  }
  const float u = static_cast<float>(static_cast<double>(seed) / kModulus);
  return static_cast<float>((static_cast<double>(upper) - static_cast<double>(lower)) *
                                static_cast<double>(u) +
                            static_cast<double>(lower));
}

}  // namespace quorvel
