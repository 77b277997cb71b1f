// Small networks for the edit and view tests, and ways to look at their
// edge lists.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "network/construction.h"
#include "network/records.h"
#include "state/simulator.h"
#include "support/builders.h"

namespace quorvel::test {

// A simulator reading `input`, with a layered network of the given sizes,
// fully connected with random weights from `seed` when `connected`.
struct EditBench {
  explicit EditBench(const std::string& input, const std::vector<int16_t>& sizes = {3, 4, 2},
                     bool connected = true, float seed = 16200.0f)
      : con(Console::for_text(input)), sim(con) {
    sim.rand_seed = seed;
    Network net = layered_network(sizes);
    if (connected) connect_all(net, [this] { return sim.random_weight(); });
    sim.install_network(std::move(net), "unnamed");
  }
  Node* node(int layer, int number) const { return find_node(sim.net, layer, number); }

  Console con;
  Simulator sim;
};

using Unit = std::pair<int, int>;  // layer, node number

inline std::vector<Unit> out_targets(const Node* n) {
  std::vector<Unit> v;
  for (Edge* e = n->out_edges; e; e = e->next_out) v.emplace_back(e->target->layer, e->target->number);
  return v;
}

inline std::vector<Unit> in_sources(const Node* n) {
  std::vector<Unit> v;
  for (Edge* e = n->in_edges; e; e = e->next_in) v.emplace_back(e->source->layer, e->source->number);
  return v;
}

// Edges in the out-lists and in the in-lists of the nodes in the layers.
inline std::pair<int, int> edge_counts(const Network& net) {
  int out = 0, in = 0;
  for (Layer* l = net.first_layer; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Edge* e = n->out_edges; e; e = e->next_out) ++out;
      for (Edge* e = n->in_edges; e; e = e->next_in) ++in;
    }
  }
  return {out, in};
}

inline std::vector<int> layer_node_counts(const Network& net) {
  std::vector<int> v;
  for (Layer* l = net.first_layer; l; l = l->next) v.push_back(count_nodes(l->first_node));
  return v;
}

}  // namespace quorvel::test
