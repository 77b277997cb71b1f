// Shared pieces of the fuzz targets: opening the fuzzer's bytes as a file,
// small networks and training sets built in place, and a check that stops
// the run (so the fuzzer reports it) when an invariant fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/construction.h"
#include "network/records.h"
#include "shell/simulator.h"

namespace quorvel::fuzz {

inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
  }
}

// The bytes as a read-only stream (an empty stream for no bytes).
inline std::FILE* open_bytes(const uint8_t* data, std::size_t size) {
  if (size == 0) return std::fopen("/dev/null", "r");
  return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

// A fully connected network of the given layer sizes with fixed weights,
// its annealing matrices allocated, as the build dialogue leaves it.
inline void build_network(Simulator& sim, const std::vector<int16_t>& sizes) {
  sim.net = Network();
  sim.layer_count = static_cast<int16_t>(sizes.size());
  make_layers(sim.net, sim.layer_count);
  sim.layer_sizes = sizes;
  std::size_t k = 0;
  for (Layer* l = sim.net.first_layer; l; l = l->next) add_nodes(sim.net, l, sizes[k++]);
  int w = 0;
  for (Layer* l = sim.net.first_layer; l && l->next; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Node* t = l->next->first_node; t; t = t->next) {
        Edge* e = make_edge(sim.net, n, t);
        e->weight = e->prev_weight = 0.125f * static_cast<float>((w++ % 9) - 4);
      }
    }
  }
  sim.network_defined = 1;
  sim.network_name = "unnamed";
  alloc_layer_matrices(sim, sim.annealing_weights_allocated);
  sim.annealing_weights_allocated = 1;
}

// A training set of `pairs` pairs sized for the network in memory.
inline void set_training(Simulator& sim, int pairs) {
  TrainingSet set;
  const int n_in = count_input_nodes(sim.net);
  const int n_out = count_output_nodes(sim.net);
  TrainingPair* last = nullptr;
  for (int p = 0; p < pairs; ++p) {
    TrainingPair* pair = set.new_training_pair();
    (last ? last->next : set.first) = pair;
    last = pair;
    VectorValue* tail = nullptr;
    for (int i = 0; i < n_in; ++i) {
      VectorValue* v = set.new_vector_value();
      v->value = static_cast<float>((p >> (i % 4)) & 1);
      (tail ? tail->next : pair->inputs) = v;
      tail = v;
    }
    tail = nullptr;
    for (int i = 0; i < n_out; ++i) {
      VectorValue* v = set.new_vector_value();
      v->value = static_cast<float>((p + i) & 1);
      (tail ? tail->next : pair->outputs) = v;
      tail = v;
    }
  }
  sim.training = std::move(set);
  sim.training_loaded = 1;
  sim.training_file = "fuzz.trn";
}

}  // namespace quorvel::fuzz
