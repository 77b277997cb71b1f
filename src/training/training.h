// Training entry points shared with the interpreter and the annealing run.
#pragma once

#include <cstdint>

#include "training/epoch.h"

namespace quorvel {

struct Simulator;

// Half the sum of squared output errors over the training set. Shows a
// message and returns 0 when there is no training set or no network.
float compute_error(Simulator& sim);

// One training run: clears the screen, runs up to `count` epochs (stopping
// early in converge mode) and adds the epochs done to `counter`. Ctrl-C
// during the run ends it at the end of the current epoch. Says in one line
// when the run was interrupted or diverged; the result tells how it ended,
// so that a caller running several trainings in a row can stop too.
RunEnd train(Simulator& sim, int32_t& counter, int32_t count, int16_t converge);

}  // namespace quorvel
