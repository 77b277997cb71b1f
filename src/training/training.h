// Training entry points shared with the interpreter and the annealing run.
#pragma once

#include <cstdint>

namespace quorvel {

struct Simulator;

// Half the sum of squared output errors over the training set. Shows a
// message and returns 0 when there is no training set or no network.
float compute_error(Simulator& sim);

// One training run: clears the screen, runs up to `count` epochs (stopping
// early in converge mode) and adds the epochs done to `counter`.
void train(Simulator& sim, int16_t& counter, int16_t count, int16_t converge);

}  // namespace quorvel
