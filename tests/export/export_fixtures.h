// Networks for the export tests, each with the transfer function it is
// recalled with and input vectors to recall; and the program's productions
// of those vectors, the reference every export is held to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/scan.h"
#include "console/console.h"
#include "edit/network_edits.h"
#include "network/forward.h"
#include "network/network_file.h"
#include "network/records.h"
#include "productions/recall.h"
#include "support/builders.h"
#include "support/harness.h"
#include "training/epoch.h"
#include "training/training_set.h"

namespace quorvel::test {

struct ExportFixture {
  std::string name;
  Network net;
  Transfer tf;
  std::vector<std::vector<float>> inputs;
  bool stateful = false;  // edges read what the previous input left
};

// The fixtures: the trained digits network (examples/digits.net trained
// 1000 epochs on digits.trn) with 20 held-out images; 3-5-2 symmetric with
// M 2 and T 1.5; 4-6-5-3 with edges that skip layers; 3-5-2 edited (edges
// missing, duplicates, a node without in-edges, a removed node that a
// duplicate edge still reads); 2-3-2 with edges within layer 2 and back
// from layer 3; 2-3-2-1 whose layer 3 takes no edge; a single layer;
// 40-300-20, above the diagram's node limit. productions()
// gives the outputs of the vectors presented one after the other, as the
// production menu computes them.

namespace fixture_parts {

struct Lcg {
  uint32_t s;
  float uniform(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  }
};

inline std::vector<Node*> nodes_of(const Network& net, int layer) {
  std::vector<Node*> out;
  for (Node* n = find_layer(net, layer)->first_node; n; n = n->next) out.push_back(n);
  return out;
}

inline void connect(Network& net, int from, int to, Lcg& rng, float spread = 1.0f) {
  for (Node* s : nodes_of(net, from)) {
    for (Node* t : nodes_of(net, to)) make_edge(net, s, t)->weight = rng.uniform(-spread, spread);
  }
}

inline void thresholds(Network& net, Lcg& rng) {
  for (Layer* l = net.first_layer->next; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) n->threshold = rng.uniform(-0.5f, 0.5f);
  }
}

inline std::vector<std::vector<float>> random_inputs(int count, int n, Lcg& rng) {
  std::vector<std::vector<float>> out(static_cast<std::size_t>(count));
  for (auto& v : out) {
    for (int i = 0; i < n; ++i) v.push_back(rng.uniform(-1.0f, 1.0f));
  }
  return out;
}

}  // namespace fixture_parts
using namespace fixture_parts;

inline ExportFixture trained_digits() {
  ExportFixture f;
  f.name = "trained_digits";
  CharSource net_text = CharSource::of_text(read_file(QUORVEL_EXAMPLES "/digits.net"));
  NetworkFile file = parse_network(net_text, NetworkHeader{});
  EXPECT_TRUE(file.status.ok());
  f.net = std::move(file.net);
  f.tf = Transfer{file.header.amplitude, 1.0f, file.header.symmetric};
  TrainingSet set;
  CharSource set_text = CharSource::of_text(read_file(QUORVEL_EXAMPLES "/digits.trn"));
  EXPECT_TRUE(read_training_pairs(set_text, 64, 10, set).ok());
  LearningRates rates{file.header.eta, file.header.alpha, 0.05f, 0.002f};
  Console con = Console::for_text("");
  run_epochs(EpochSetup{.net = f.net, .pairs = set.first, .transfer = f.tf, .rates = rates, .target_error = 0.0f,
                        .con = con},
             1000, 0);
  // Held-out images: the first 20 of digits-test.trn.
  CharSource test_text = CharSource::of_text(read_file(QUORVEL_EXAMPLES "/digits-test.trn"));
  TrainingSet held;
  EXPECT_TRUE(read_training_pairs(test_text, 64, 10, held).ok());
  for (int p = 0; p < 20; ++p) {
    f.inputs.emplace_back(held.rows.inputs.begin() + p * 64, held.rows.inputs.begin() + (p + 1) * 64);
  }
  return f;
}

inline ExportFixture symmetric_scaled() {
  ExportFixture f;
  f.name = "symmetric_scaled";
  Lcg rng{7};
  f.net = layered_network({3, 5, 2});
  connect(f.net, 1, 2, rng, 2.0f);
  connect(f.net, 2, 3, rng, 2.0f);
  thresholds(f.net, rng);
  f.tf = Transfer{2.0f, 1.5f, 1};
  f.inputs = random_inputs(12, 3, rng);
  return f;
}

inline ExportFixture four_layers() {
  ExportFixture f;
  f.name = "four_layers";
  Lcg rng{11};
  f.net = layered_network({4, 6, 5, 3});
  connect(f.net, 1, 2, rng);
  connect(f.net, 2, 3, rng);
  connect(f.net, 3, 4, rng);
  connect(f.net, 1, 3, rng, 0.5f);
  connect(f.net, 1, 4, rng, 0.5f);
  connect(f.net, 2, 4, rng, 0.5f);
  thresholds(f.net, rng);
  f.inputs = random_inputs(12, 4, rng);
  return f;
}

inline ExportFixture edited() {
  ExportFixture f;
  f.name = "edited";
  Lcg rng{23};
  f.net = layered_network({3, 5, 2});
  connect(f.net, 1, 2, rng, 2.0f);
  connect(f.net, 2, 3, rng, 2.0f);
  thresholds(f.net, rng);
  std::vector<Node*> in = nodes_of(f.net, 1), hidden = nodes_of(f.net, 2), out = nodes_of(f.net, 3);
  // Missing edges; node 3 of layer 2 left with no in-edge.
  delete_edge(in[0], hidden[1]);
  delete_edge(hidden[2], out[1]);
  for (Node* s : in) delete_edge(s, hidden[2]);
  // Duplicates, one of them of a deleted edge's pair.
  make_edge(f.net, in[2], hidden[0])->weight = 0.75f;
  make_edge(f.net, in[2], hidden[0])->weight = -0.25f;
  make_edge(f.net, hidden[3], out[0])->weight = 1.5f;
  // Node 5 of layer 2 gets a second edge to output 2; removing the node
  // takes out the first of them only, which leaves the other reading it.
  make_edge(f.net, hidden[4], out[1])->weight = 0.5f;
  hidden[4]->activation = 0.625f;
  remove_last_node(f.net, find_layer(f.net, 2));
  f.inputs = random_inputs(12, 3, rng);
  return f;
}

inline ExportFixture stateful_loops() {
  ExportFixture f;
  f.name = "stateful_loops";
  Lcg rng{31};
  f.net = layered_network({2, 3, 2});
  connect(f.net, 1, 2, rng, 2.0f);
  connect(f.net, 2, 3, rng, 2.0f);
  thresholds(f.net, rng);
  std::vector<Node*> hidden = nodes_of(f.net, 2), out = nodes_of(f.net, 3);
  make_edge(f.net, hidden[2], hidden[0])->weight = 0.8f;  // read before node 3 is computed
  make_edge(f.net, hidden[0], hidden[1])->weight = -0.6f;  // read after node 1 is computed
  make_edge(f.net, out[1], hidden[1])->weight = 1.25f;  // the previous output
  for (Node* n : hidden) n->activation = rng.uniform(0.0f, 1.0f);
  for (Node* n : out) n->activation = rng.uniform(0.0f, 1.0f);
  f.inputs = random_inputs(10, 2, rng);
  f.stateful = true;
  return f;
}

inline ExportFixture unconnected_layer() {
  ExportFixture f;
  f.name = "unconnected_layer";
  Lcg rng{37};
  f.net = layered_network({2, 3, 2, 1});
  connect(f.net, 1, 2, rng);
  connect(f.net, 3, 4, rng);  // layer 3 takes no edge: its nodes give the transfer of their thresholds
  thresholds(f.net, rng);
  f.inputs = random_inputs(6, 2, rng);
  return f;
}

inline ExportFixture one_layer() {
  ExportFixture f;
  f.name = "one_layer";
  Lcg rng{43};
  f.net = layered_network({3});
  f.inputs = random_inputs(4, 3, rng);
  return f;
}

inline ExportFixture large() {
  ExportFixture f;
  f.name = "large";
  Lcg rng{41};
  f.net = layered_network({40, 300, 20});
  connect(f.net, 1, 2, rng, 0.3f);
  connect(f.net, 2, 3, rng, 0.3f);
  thresholds(f.net, rng);
  f.inputs = random_inputs(8, 40, rng);
  return f;
}

inline std::vector<std::vector<float>> productions(ExportFixture& f) {
  Recall recall(f.net, f.tf, static_cast<int>(f.inputs.size()));
  std::vector<float> in;
  for (const auto& v : f.inputs) in.insert(in.end(), v.begin(), v.end());
  std::vector<float> out;
  recall.run(in, static_cast<int>(f.inputs.size()), out);
  std::vector<std::vector<float>> rows;
  const std::size_t n = static_cast<std::size_t>(recall.outputs());
  for (std::size_t v = 0; v < f.inputs.size(); ++v) rows.emplace_back(out.begin() + v * n, out.begin() + (v + 1) * n);
  return rows;
}

}  // namespace quorvel::test
