// The random weight generator: the minimal standard multiplicative
// congruential generator (16807, 2^31 - 1) by Schrage's decomposition, with
// its state held as a single-precision float.
#pragma once

namespace quorvel {

// Advances the state one step; returns the value in [lower, upper].
float random_weight(float& seed, float lower, float upper);

}  // namespace quorvel
