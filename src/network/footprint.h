// What the records of a network or a training set take in memory:
// estimates made before they are allocated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class Network;

// Bytes one record of each kind takes in its network's or training set's store.
std::uint64_t node_bytes();
std::uint64_t edge_bytes();
std::uint64_t value_bytes();
std::uint64_t pair_bytes();

// The edges a full connection of neighbouring layers of these sizes makes.
std::uint64_t full_connection_edges(const std::vector<int16_t>& sizes);
// The node counts of the network's layers, first to last.
std::vector<int16_t> layer_sizes(const Network& net);

}  // namespace quorvel
