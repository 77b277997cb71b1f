// The random weight generator: the minimal standard multiplicative
// congruential generator (16807, 2^31 - 1) by Schrage's decomposition, with
// its state held as a single-precision float.
#pragma once

namespace quorvel {

struct Simulator;

// Advances the state one step; returns the value in [rand_lower, rand_upper].
float random_weight(Simulator& sim);
// The same step on a bare state and interval.
float random_weight(float& seed, float lower, float upper);
void ask_random_interval(Simulator& sim);

}  // namespace quorvel
