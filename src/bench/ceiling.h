// The arithmetic ceiling of a kernel's vector width on this processor,
// and the rate of the product kernel alone.
#pragma once

#include "training/engine/kernels.h"

namespace quorvel::bench {

// GFLOP/s of separate multiplies and adds at the kernel's vector width,
// data in registers; 0 for the baseline or a kernel the processor cannot run.
double pipe_rate(engine::Kernel kernel, double min_seconds);
// GFLOP/s of the kernel's product kernel on a tile whose panel slice stays
// in the level-1 cache.
double kernel_rate(engine::Kernel kernel, double min_seconds);
double kernel_rate(const engine::MicroKernels& kernels, double min_seconds);

}  // namespace quorvel::bench
