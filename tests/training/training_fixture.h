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

#include "console/console.h"
#include "network/records.h"
#include "state/simulator.h"
#include "support/builders.h"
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
  ASSERT_TRUE(install_network_text(sim, text));
}

// A network of the given layer sizes without edges.
inline void make_network(Simulator& sim, const std::vector<int16_t>& sizes) {
  install_layered(sim, sizes);
}

// Replaces the training set with the given pairs.
inline void set_pairs(Simulator& sim, const std::vector<Pattern>& pairs) { give_training_set(sim, pairs); }

inline const std::vector<Pattern> kXor = {
    {{0, 0}, {0}}, {{0, 1}, {1}}, {{1, 0}, {1}}, {{1, 1}, {0}}};

}  // namespace quorvel::test
