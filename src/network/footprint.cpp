#include "network/footprint.h"

#include <algorithm>
#include <string>

#include "console/memory.h"

#include "network/records.h"
#include "shell/simulator.h"

namespace quorvel {

namespace {

// A record in a std::deque: the store's blocks of 512 bytes (or one record,
// when larger) each with the allocator's header and a slot in the block map.
template <class T>
std::uint64_t stored_bytes() {
  constexpr std::uint64_t block = 512;
  constexpr std::uint64_t per_block = sizeof(T) < block ? block / sizeof(T) : 1;
  constexpr std::uint64_t block_bytes = per_block * sizeof(T) + 16 + sizeof(void*);
  return (block_bytes + per_block - 1) / per_block;
}

}  // namespace

std::uint64_t node_bytes() { return stored_bytes<Node>(); }
std::uint64_t edge_bytes() { return stored_bytes<Edge>(); }
std::uint64_t value_bytes() { return stored_bytes<VectorValue>(); }
std::uint64_t pair_bytes() { return stored_bytes<TrainingPair>(); }

std::uint64_t full_connection_edges(const std::vector<int16_t>& sizes) {
  std::uint64_t edges = 0;
  for (std::size_t k = 1; k < sizes.size(); ++k) {
    edges += static_cast<std::uint64_t>(std::max<int16_t>(sizes[k - 1], 0)) *
             static_cast<std::uint64_t>(std::max<int16_t>(sizes[k], 0));
  }
  return edges;
}

std::uint64_t annealing_bytes(const std::vector<int16_t>& sizes) {
  std::uint64_t bytes = 0;
  for (std::size_t k = 1; k < sizes.size(); ++k) {
    const std::uint64_t rows = static_cast<std::uint64_t>(std::max<int16_t>(sizes[k], 0)) + 1;
    const std::uint64_t columns = static_cast<std::uint64_t>(std::max<int16_t>(sizes[k - 1], 0)) + 1;
    bytes += rows * columns * sizeof(float) + 32;
  }
  return bytes + (sizes.size() + 1) * (sizeof(std::vector<float>) + sizeof(int16_t));
}

void show_memory_refusal(Simulator& sim, const std::string& message) {
  Console& con = sim.con;
  con.print("\n" + message + "\n");
  con.print_newlines(22);
  con.print("Press 'enter' to continue:  ");
  con.wait_for_enter();
  con.wait_for_enter();
}

bool new_network_fits(Simulator& sim, bool fully_connected) {
  std::uint64_t needed = annealing_bytes(sim.layer_sizes);
  if (fully_connected) needed += full_connection_edges(sim.layer_sizes) * edge_bytes();
  std::string shortage;
  if (memory::fits(needed, shortage)) return true;
  sim.net = Network();
  sim.network_defined = 0;
  sim.network_name = "empty";
  show_memory_refusal(sim, shortage);
  return false;
}

}  // namespace quorvel
