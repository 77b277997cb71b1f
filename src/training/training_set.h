// Reading a training-set file: numbers taken in order, pair after pair.
#pragma once

#include <cstdint>

#include "base/scan.h"
#include "base/status.h"

namespace quorvel {

class TrainingSet;
namespace memory {
class GrowthCheck;
}


// Reads pairs of n_in input values and n_out target values (both at least
// 1) into `set`. A pair cut short by the end of the input is completed with
// the last number read. Fails with no_number when the input holds no
// number at all, not_a_number at a word that does not read as one, and
// no_memory (with the shortage) when the growth check refused the next
// values; `set` may then hold a partial list. With a growth check, every
// value is counted in it before it is stored.
Status read_training_pairs(CharSource& in, int16_t n_in, int16_t n_out, TrainingSet& set,
                                 memory::GrowthCheck* growth = nullptr);

}  // namespace quorvel
