// Reading a training-set file: numbers taken in order, pair after pair.
#pragma once

#include <cstdint>

#include "base/scan.h"

namespace quorvel {

class TrainingSet;
namespace memory {
class GrowthCheck;
}

enum class TrainingRead {
  ok,
  no_number,     // the file holds no number at all
  not_a_number,  // a word that does not read as a number
  no_memory,     // the growth check refused the next values
};

// Reads pairs of n_in input values and n_out target values (both at least
// 1) into `set`. A pair cut short by the end of the input is completed with
// the last number read. On failure `set` may hold a partial list. With a
// growth check, every value is counted in it before it is stored.
TrainingRead read_training_pairs(CharSource& in, int16_t n_in, int16_t n_out, TrainingSet& set,
                                 memory::GrowthCheck* growth = nullptr);

}  // namespace quorvel
