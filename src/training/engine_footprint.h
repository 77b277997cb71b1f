// What the training engine's arrays would take for a network and training
// set, estimated before it compiles them, so that a run whose arrays do not
// fit walks the records instead.
#pragma once

#include <cstdint>

#include "training/engine/engine.h"

namespace quorvel {

class Network;
struct TrainingPair;

std::uint64_t engine_bytes(const Network& net, const TrainingPair* pairs, const engine::Options& options);

// True when the engine's arrays fit in the memory this process may use.
bool engine_arrays_fit(const Network& net, const TrainingPair* pairs, const engine::Options& options);

}  // namespace quorvel
