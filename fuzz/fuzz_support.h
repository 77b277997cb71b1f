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
#include "state/simulator.h"
#include "support/builders.h"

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
  Network net = test::layered_network(sizes);
  int w = 0;
  connect_all(net, [&] { return 0.125f * static_cast<float>((w++ % 9) - 4); });
  sim.install_network(std::move(net), "unnamed");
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
  sim.training_file = "fuzz.trn";
}

}  // namespace quorvel::fuzz
