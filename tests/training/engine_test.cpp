// The compiled engine against the walk over the records: every field of
// every record, the learning rates, the epoch count and the printed output
// must be identical, for any layout, thread count and kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "network/construction.h"
#include "network/network_file.h"
#include "network/records.h"
#include "shell/console.h"
#include "shell/random.h"
#include "shell/simulator.h"
#include "training/engine/activation.h"
#include "training/epoch.h"

namespace quorvel {
namespace {

struct Lcg {
  uint32_t s;
  float uniform(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  }
  int below(int n) { return static_cast<int>(uniform(0, 1) * static_cast<float>(n)) % n; }
};

// A simulator with a fully connected network of the given sizes and a
// random training set.
struct Case {
  std::vector<int> sizes;
  int pairs;
  uint32_t seed;
};

void build(Simulator& sim, const Case& c) {
  Lcg rng{c.seed};
  sim.rand_seed = static_cast<float>(1 + c.seed % 30000);
  sim.layer_count = static_cast<int16_t>(c.sizes.size());
  make_layers(sim.net, sim.layer_count);
  sim.layer_sizes.clear();
  std::size_t k = 0;
  for (Layer* l = sim.net.first_layer; l; l = l->next, ++k) {
    add_nodes(sim.net, l, static_cast<int16_t>(c.sizes[k]));
    sim.layer_sizes.push_back(static_cast<int16_t>(c.sizes[k]));
  }
  sim.rand_lower = -0.8f;
  sim.rand_upper = 0.8f;
  connect_all(sim);
  for (Layer* l = sim.net.first_layer->next; l; l = l->next)
    for (Node* n = l->first_node; n; n = n->next) n->threshold = rng.uniform(-0.5f, 0.5f);
  sim.network_defined = 1;
  TrainingPair* last = nullptr;
  for (int p = 0; p < c.pairs; ++p) {
    TrainingPair* pair = sim.training.new_training_pair();
    (last ? last->next : sim.training.first) = pair;
    last = pair;
    VectorValue** in = &pair->inputs;
    for (int i = 0; i < c.sizes.front(); ++i, in = &(*in)->next) {
      *in = sim.training.new_vector_value();
      (*in)->value = rng.uniform(-1.0f, 1.0f);
    }
    VectorValue** out = &pair->outputs;
    for (int i = 0; i < c.sizes.back(); ++i, out = &(*out)->next) {
      *out = sim.training.new_vector_value();
      (*out)->value = rng.uniform(0.0f, 1.0f) > 0.5f ? 0.9f : 0.1f;
    }
  }
  sim.training_loaded = 1;
}

struct Settings {
  LearningRates rates;
  Transfer tf;
  float target;
  int16_t epochs;
  int16_t converge;
};

Settings random_settings(uint32_t seed) {
  Lcg rng{seed * 7919u + 17u};
  Settings s;
  s.rates = {rng.uniform(0.0f, 0.6f), rng.uniform(0.0f, 0.9f), rng.uniform(0.2f, 0.9f), rng.uniform(0.001f, 0.05f)};
  s.tf = {rng.uniform(0.5f, 2.0f), rng.uniform(0.5f, 2.0f), static_cast<int16_t>(rng.below(2))};
  s.target = rng.uniform(0.0f, 2.0f);
  s.epochs = static_cast<int16_t>(10 + rng.below(50));
  s.converge = static_cast<int16_t>(rng.below(2));
  return s;
}

struct Outcome {
  RunResult result;
  LearningRates rates;
  std::string printed;
  std::vector<uint32_t> fields;  // every float of every record, as bits
};

// Bits of a value; every NaN counts as one value (the compiler may order
// the operands of a sum either way, which decides the sign of a NaN).
void add_bits(std::vector<uint32_t>& out, float v) {
  if (std::isnan(v)) v = std::numeric_limits<float>::quiet_NaN();
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  out.push_back(bits);
}

std::vector<uint32_t> record_fields(const Network& net) {
  std::vector<uint32_t> out;
  for (Layer* l = net.first_layer; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (float v : {n->threshold, n->activation, n->delta, n->threshold_grad}) add_bits(out, v);
      for (Edge* e = n->in_edges; e; e = e->next_in)
        for (float v : {e->weight, e->prev_weight, e->change, e->prev_change, e->grad}) add_bits(out, v);
      for (Edge* e = n->out_edges; e; e = e->next_out) add_bits(out, e->weight);
    }
  }
  return out;
}

// Two consecutive runs on `sim`'s network, as the interpreter would make them.
Outcome train_twice(Simulator& sim, const Settings& s, bool reference, engine::Options options) {
  Console con = Console::for_text("");
  Outcome o;
  o.rates = s.rates;
  for (int run = 0; run < 2; ++run) {
    EpochSetup setup{sim.net, sim.training.first, s.tf, o.rates, s.target, con, nullptr};
    setup.reference_only = reference;
    setup.engine_options = options;
    setup.engine_options.force = true;
    RunResult r = run_epochs(setup, s.epochs, s.converge);
    o.result.epochs = static_cast<int16_t>(o.result.epochs + r.epochs);
    o.result.end = r.end;
  }
  o.printed = con.output();
  o.fields = record_fields(sim.net);
  return o;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& what) {
  EXPECT_EQ(a.result.epochs, b.result.epochs) << what;
  EXPECT_EQ(a.result.end, b.result.end) << what;
  EXPECT_EQ(std::memcmp(&a.rates, &b.rates, sizeof a.rates), 0) << what;
  EXPECT_EQ(a.printed, b.printed) << what;
  ASSERT_EQ(a.fields.size(), b.fields.size()) << what;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.fields.size(); ++i) differing += a.fields[i] != b.fields[i];
  EXPECT_EQ(differing, 0u) << what;
}

// Saves and reloads the network, which reverses every out-edge list.
void reload(Simulator& sim) {
  std::string text = network_file_text(sim);
  std::FILE* fp = tmpfile();
  std::fputs(text.c_str(), fp);
  std::rewind(fp);
  sim.net = Network();
  ASSERT_TRUE(read_network_file(sim, fp));
  std::fclose(fp);
}

const Case kCases[] = {
    {{2, 2, 1}, 4, 1},          {{3, 5, 2}, 7, 2},     {{8, 3, 8}, 8, 3},         {{7, 13, 5, 3}, 100, 4},
    {{17, 40, 9}, 131, 5},      {{1, 1}, 3, 6},        {{30, 20, 20, 12}, 61, 7}, {{5, 33, 17, 1}, 55, 8},
};

TEST(Engine, MatchesTheRecordWalkOnBuiltAndReloadedNetworks) {
  for (const Case& c : kCases) {
    for (bool reloaded : {false, true}) {
      Settings s = random_settings(c.seed + (reloaded ? 100 : 0));
      // The common settings M = T = 1 take shortcuts of their own.
      if (reloaded) s.tf = {1.0f, 1.0f, static_cast<int16_t>(c.seed % 2)};
      Console con_a = Console::for_text(""), con_b = Console::for_text("");
      Simulator a(con_a), b(con_b);
      build(a, c);
      build(b, c);
      if (reloaded) {
        reload(a);
        reload(b);
      }
      engine::Options options;
      options.threads = 1;
      options.block_pairs = 16;  // several blocks, the last one partial
      const Outcome ref = train_twice(a, s, true, options);
      const Outcome eng = train_twice(b, s, false, options);
      expect_same(ref, eng, "network " + std::to_string(c.seed) + (reloaded ? " reloaded" : ""));
    }
  }
}

TEST(Engine, ResultsDoNotDependOnThreadsOrKernel) {
  const Case c{{20, 50, 30, 6}, 150, 11};
  const Settings s = random_settings(99);
  std::vector<Outcome> outcomes;
  for (auto [threads, vector] : {std::pair{1, true}, {1, false}, {3, true}, {8, true}, {5, false}}) {
    Console con = Console::for_text("");
    Simulator sim(con);
    build(sim, c);
    engine::Options options;
    options.threads = threads;
    options.allow_vector = vector;
    options.block_pairs = 48;
    outcomes.push_back(train_twice(sim, s, false, options));
  }
  for (std::size_t i = 1; i < outcomes.size(); ++i) expect_same(outcomes[0], outcomes[i], "variant " + std::to_string(i));
}

// Products longer than one k slice: a layer of 300 inputs (the forward
// product) and, with the default block, 300 pairs (the gradient), on one
// thread and on several.
TEST(Engine, LongProductsMatchTheRecordWalk) {
  const Case c{{300, 20, 3}, 300, 41};
  Settings s = random_settings(5);
  s.epochs = 3;
  for (int threads : {1, 4}) {
    Console con_a = Console::for_text(""), con_b = Console::for_text("");
    Simulator a(con_a), b(con_b);
    build(a, c);
    build(b, c);
    engine::Options options;
    options.threads = threads;
    expect_same(train_twice(a, s, true, options), train_twice(b, s, false, options),
                std::to_string(threads) + " threads");
  }
}

// Hand-edited layouts: duplicate, skipping, backward and same-layer edges,
// added and removed nodes. The engine may refuse them; the result must be
// the record walk's all the same.
TEST(Engine, EditedNetworksGiveTheSameResults) {
  using Edit = void (*)(Simulator&);
  const std::pair<const char*, Edit> edits[] = {
      {"duplicate edge", [](Simulator& s) { make_edge(s.net, find_node(s.net, 1, 1), find_node(s.net, 2, 2))->weight = 0.3f; }},
      {"skipping edge", [](Simulator& s) { make_edge(s.net, find_node(s.net, 1, 2), find_node(s.net, 3, 1))->weight = -0.2f; }},
      {"backward edge", [](Simulator& s) { make_edge(s.net, find_node(s.net, 3, 1), find_node(s.net, 2, 1))->weight = 0.1f; }},
      {"same-layer edge", [](Simulator& s) { make_edge(s.net, find_node(s.net, 2, 1), find_node(s.net, 2, 3))->weight = 0.4f; }},
      {"self edge", [](Simulator& s) { make_edge(s.net, find_node(s.net, 2, 2), find_node(s.net, 2, 2))->weight = 0.5f; }},
      {"added node", [](Simulator& s) {
         Layer* l = find_layer(s.net, 2);
         add_nodes(s.net, l, 1);
         Node* n = find_node(s.net, 2, 5);
         connect_node_to_layer(s, n, l->next);
         for (Node* p = s.net.first_layer->first_node; p; p = p->next) make_edge(s.net, p, n)->weight = random_weight(s);
       }},
      {"added node without edges", [](Simulator& s) { add_nodes(s.net, find_layer(s.net, 2), 1); }},
      {"removed node", [](Simulator& s) {
         Node* n = find_node(s.net, 2, 4);
         unlink_out_edges_to(s.net, n);
         unlink_in_edges_from(s.net, n);
         find_node(s.net, 2, 3)->next = nullptr;
       }},
      {"deleted edge", [](Simulator& s) {
         Node* a = find_node(s.net, 1, 2);
         Node* t = find_node(s.net, 2, 1);
         unlink_in_edge(t, a);
         unlink_out_edge(a, t);
       }},
  };
  const Case c{{3, 4, 2}, 9, 21};
  for (const auto& [name, edit] : edits) {
    const Settings s = random_settings(7);
    Console con_a = Console::for_text(""), con_b = Console::for_text("");
    Simulator a(con_a), b(con_b);
    build(a, c);
    build(b, c);
    edit(a);
    edit(b);
    engine::Options options;
    options.threads = 2;
    expect_same(train_twice(a, s, true, options), train_twice(b, s, false, options), name);
  }
}

// An infinite target (a training file may hold "inf") makes the weights
// infinite after the first epoch.
TEST(Engine, DivergingRunsStopAlike) {
  const Case c{{4, 6, 3}, 10, 31};
  Settings s = random_settings(3);
  s.epochs = 30;
  Console con_a = Console::for_text(""), con_b = Console::for_text("");
  Simulator a(con_a), b(con_b);
  for (Simulator* sim : {&a, &b}) {
    build(*sim, c);
    sim->training.first->next->outputs->value = std::numeric_limits<float>::infinity();
  }
  engine::Options options;
  options.threads = 1;
  const Outcome ref = train_twice(a, s, true, options);
  const Outcome eng = train_twice(b, s, false, options);
  EXPECT_EQ(ref.result.end, RunEnd::diverged);
  EXPECT_EQ(ref.result.epochs, 2);
  expect_same(ref, eng, "diverging");
}

TEST(Engine, VectorExpPlusOneMatchesTheLibrary) {
  if (!engine::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  std::vector<float> z;
  Lcg rng{5};
  for (int i = 0; i < 200000; ++i) z.push_back(rng.uniform(-120.0f, 120.0f));
  for (int i = 0; i < 20000; ++i) z.push_back(rng.uniform(-1e-3f, 1e-3f));
  const float inf = std::numeric_limits<float>::infinity();
  for (float v : {0.0f, -0.0f, 88.72283f, 88.72284f, 88.7229f, 89.0f, -87.3f, -103.9f, -104.0f, 699.9f, 700.0f,
                  700.1f, -700.0f, -745.2f, 1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::denorm_min(), 1e-40f, -16.635532f, 16.635532f}) {
    z.push_back(v);
  }
  while (z.size() % 8) z.push_back(1.0f);
  std::vector<float> out(z.size());
  engine::exp_plus_one_avx2(z.data(), out.data(), static_cast<int>(z.size()));
  std::size_t differing = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    const float expected = engine::exp_plus_one(z[i]);
    differing += std::memcmp(&expected, &out[i], sizeof expected) != 0;
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace quorvel
