#include "network/footprint.h"

#include <algorithm>
#include <string>

#include "network/records.h"

namespace quorvel {

namespace {

// A record in a RecordStore: its own size; the blocks' headers and the
// block list come to a few bytes per thousand records.
template <class T>
std::uint64_t stored_bytes() {
  return sizeof(T) + 1;
}

}  // namespace

std::uint64_t node_bytes() { return stored_bytes<Node>(); }
std::uint64_t edge_bytes() { return stored_bytes<Edge>(); }
std::uint64_t value_bytes() { return stored_bytes<VectorValue>(); }
std::uint64_t pair_bytes() { return stored_bytes<TrainingPair>(); }

std::vector<int16_t> layer_sizes(const Network& net) {
  std::vector<int16_t> sizes;
  for (const Layer* layer = net.first_layer; layer; layer = layer->next) {
    sizes.push_back(count_nodes(layer->first_node));
  }
  return sizes;
}

std::uint64_t full_connection_edges(const std::vector<int16_t>& sizes) {
  std::uint64_t edges = 0;
  for (std::size_t k = 1; k < sizes.size(); ++k) {
    edges += static_cast<std::uint64_t>(std::max<int16_t>(sizes[k - 1], 0)) *
             static_cast<std::uint64_t>(std::max<int16_t>(sizes[k], 0));
  }
  return edges;
}

}  // namespace quorvel
