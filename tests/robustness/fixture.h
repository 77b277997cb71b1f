// A simulator holding a small fully connected network, for the robustness
// tests that need one.
#pragma once

#include <string>
#include <vector>

#include "network/construction.h"
#include "network/records.h"
#include "console/console.h"
#include "shell/simulator.h"

namespace quorvel {

// A simulator on the typed text `typed`, holding a network of the given
// layer sizes whose edges all weigh 0.5, as a build leaves it.
struct WithNetwork {
  Console con;
  Simulator sim;
  explicit WithNetwork(const std::string& typed, std::vector<int16_t> sizes = {2, 3, 1})
      : con(Console::for_text(typed)), sim(con) {
    sim.layer_count = static_cast<int16_t>(sizes.size());
    make_layers(sim.net, sim.layer_count);
    sim.layer_sizes = sizes;
    std::size_t k = 0;
    for (Layer* l = sim.net.first_layer; l; l = l->next) add_nodes(sim.net, l, sizes[k++]);
    for (Layer* l = sim.net.first_layer; l->next; l = l->next) {
      for (Node* n = l->first_node; n; n = n->next) {
        for (Node* t = l->next->first_node; t; t = t->next) make_edge(sim.net, n, t)->weight = 0.5f;
      }
    }
    sim.network_defined = 1;
    alloc_layer_matrices(sim, 0);
  }
};

}  // namespace quorvel
