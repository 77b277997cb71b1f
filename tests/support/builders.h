// Ways to give a simulator a network and a training set without going
// through the dialogues, shared by the tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "network/records.h"

namespace quorvel {
struct Simulator;
}

namespace quorvel::test {

// Layers of the given node counts, without edges.
Network layered_network(const std::vector<int16_t>& sizes);
// Installs a network of the given sizes (no edges) under `name`.
void install_layered(Simulator& sim, const std::vector<int16_t>& sizes,
                     const std::string& name = "unnamed");
// Every node connected to every node of the next layer with this weight.
void connect_layers(Network& net, float weight);
// Reads a network file's text into the simulator as loading it would;
// false when the text is refused.
bool install_network_text(Simulator& sim, const std::string& text,
                          const std::string& name = "fixture.net");

// Every field of every node and of every in-edge, in list order, as bits
// (NaNs as they are).
std::vector<uint32_t> record_bits(const Network& net);

using Pattern = std::pair<std::vector<float>, std::vector<float>>;
// A training set of the given (inputs, targets) pairs in list order.
TrainingSet make_training_set(const std::vector<Pattern>& pairs);
// Replaces the simulator's training set with these pairs.
void give_training_set(Simulator& sim, const std::vector<Pattern>& pairs);

}  // namespace quorvel::test
