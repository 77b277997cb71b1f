// What the records of a network or a training set, and the annealing
// matrices, take in memory: estimates made before they are allocated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct Simulator;

// Bytes one record of each kind takes in its network's or training set's store.
std::uint64_t node_bytes();
std::uint64_t edge_bytes();
std::uint64_t value_bytes();
std::uint64_t pair_bytes();

// The edges a full connection of neighbouring layers of these sizes makes.
std::uint64_t full_connection_edges(const std::vector<int16_t>& sizes);
// The annealing matrices of a network of these layer sizes.
std::uint64_t annealing_bytes(const std::vector<int16_t>& sizes);

// Shows the shortage message of a refusal with the dialogue's pause: 22
// lines down, "Press 'enter'", and a wait for the rest of the line typed
// last before the wait for the user's enter.
void show_memory_refusal(Simulator& sim, const std::string& message);

// Whether the network whose layer sizes are known, fully connected or not,
// fits with its annealing matrices. When it does not, the refusal is shown
// and the network dropped: none is in memory afterwards.
bool new_network_fits(Simulator& sim, bool fully_connected);

}  // namespace quorvel
