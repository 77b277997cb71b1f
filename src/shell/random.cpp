/*
 * Produces weights in an interval from a seed that each draw replaces. The Simulator form passes
 * its own rand_seed by reference, so its draws form one sequence, and ask_random_interval sets the
 * limits that later draws use.
 */
#include "shell/random.h"

#include "shell/simulator.h"

namespace quorvel {

namespace {
constexpr double kModulus = 2147483647.0;
constexpr double kMultiplier = 16807.0;
constexpr double kQuotient = 127773.0;
constexpr double kRemainder = 2836.0;
}  // namespace

float random_weight(float& seed, float lower, float upper) {
  const double s = seed;
  // Splitting the state keeps the products small: s = 127773 gives k = 1, lo = 0 and t = -2836,
  // and the modulus is then added to bring the state above zero. The roundings to float are part
  // of the sequence, so wider types would give other weights from the same seed.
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

float random_weight(Simulator& sim) {
  return random_weight(sim.rand_seed, sim.rand_lower, sim.rand_upper);
}

void ask_random_interval(Simulator& sim) {
  Console& con = sim.con;
  con.print("\nGive lower limit of random interval: ");
  con.read_float(sim.rand_lower);
  con.print("Give upper limit of random interval: ");
  con.read_float(sim.rand_upper);
  con.print("\n");
}

}  // namespace quorvel
