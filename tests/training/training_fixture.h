// A simulator on a scripted console, with helpers to give it a network and
// a training set without going through the dialogues.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "network/network_file.h"
#include "network/records.h"
#include "console/console.h"
#include "shell/simulator.h"
#include "support/harness.h"

namespace quorvel::test {

inline float from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }

struct Bench {
  explicit Bench(std::string input = "") : con(Console::for_text(std::move(input))), sim(con) {}
  Console con;
  Simulator sim;
};

// Loads a network file's text into the simulator (in the current folder).
inline void load_network_text(Simulator& sim, const std::string& text) {
  {
    std::FILE* fp = std::fopen("fixture.net", "w");
    ASSERT_NE(fp, nullptr);
    std::fputs(text.c_str(), fp);
    std::fclose(fp);
  }
  std::FILE* fp = std::fopen("fixture.net", "r");
  ASSERT_NE(fp, nullptr);
  bool ok = read_network_file(sim, fp);
  std::fclose(fp);
  ASSERT_TRUE(ok);
  sim.network_defined = 1;
}

// A network of the given layer sizes without edges.
inline void make_network(Simulator& sim, const std::vector<int16_t>& sizes) {
  sim.net = Network();
  make_layers(sim.net, static_cast<int16_t>(sizes.size()));
  int k = 0;
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    add_nodes(sim.net, layer, sizes[static_cast<std::size_t>(k++)]);
  }
  sim.layer_count = static_cast<int16_t>(sizes.size());
  sim.layer_sizes = sizes;
  sim.network_defined = 1;
}

using Pattern = std::pair<std::vector<float>, std::vector<float>>;

// Replaces the training set with the given pairs.
inline void set_pairs(Simulator& sim, const std::vector<Pattern>& pairs) {
  sim.training = TrainingSet();
  TrainingPair* last = nullptr;
  for (const Pattern& p : pairs) {
    TrainingPair* pair = sim.training.new_training_pair();
    (last ? last->next : sim.training.first) = pair;
    last = pair;
    for (int side = 0; side < 2; ++side) {
      VectorValue** tail = side == 0 ? &pair->inputs : &pair->outputs;
      for (float v : side == 0 ? p.first : p.second) {
        VectorValue* cell = sim.training.new_vector_value();
        cell->value = v;
        *tail = cell;
        tail = &cell->next;
      }
    }
  }
  sim.training_loaded = 1;
}

inline const std::vector<Pattern> kXor = {
    {{0, 0}, {0}}, {{0, 1}, {1}}, {{1, 0}, {1}}, {{1, 1}, {0}}};

}  // namespace quorvel::test
