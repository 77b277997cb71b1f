// The compiled engine against the walk over the records: every field of
// every record, the learning rates, the epoch count and the printed output
// must be identical, for any layout, thread count and kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/safe_replace.h"
#include "console/console.h"
#include "network/construction.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "network/random_weights.h"
#include "network/records.h"
#include "productions/recall.h"
#include "state/simulator.h"
#include "support/builders.h"
#include "training/engine/activation.h"
#include "training/epoch.h"

namespace quorvel {
namespace {

using test::give_training_set;
using test::layered_network;
using test::Pattern;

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
  Network net = layered_network(std::vector<int16_t>(c.sizes.begin(), c.sizes.end()));
  sim.rand_lower = -0.8f;
  sim.rand_upper = 0.8f;
  connect_all(net, [&] { return sim.random_weight(); });
  for (Layer* l = net.first_layer->next; l; l = l->next)
    for (Node* n = l->first_node; n; n = n->next) n->threshold = rng.uniform(-0.5f, 0.5f);
  sim.install_network(std::move(net), "unnamed");
  std::vector<Pattern> patterns;
  for (int p = 0; p < c.pairs; ++p) {
    Pattern pattern;
    for (int i = 0; i < c.sizes.front(); ++i) pattern.first.push_back(rng.uniform(-1.0f, 1.0f));
    for (int i = 0; i < c.sizes.back(); ++i) {
      pattern.second.push_back(rng.uniform(0.0f, 1.0f) > 0.5f ? 0.9f : 0.1f);
    }
    patterns.push_back(std::move(pattern));
  }
  give_training_set(sim, patterns);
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
    EpochSetup setup{sim.net, sim.training_pairs(), s.tf, o.rates, s.target, con, nullptr};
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

// The kernels this processor runs, each of which must give the walk's
// numbers.
std::vector<engine::Kernel> runnable_kernels() {
  std::vector<engine::Kernel> kernels;
  for (engine::Kernel k : engine::kAllKernels) {
    if (engine::cpu_runs(k)) kernels.push_back(k);
  }
  return kernels;
}

class EngineOnKernel : public ::testing::TestWithParam<engine::Kernel> {
 protected:
  engine::Options options_with_threads(int threads) const {
    engine::Options options;
    options.threads = threads;
    options.kernel = GetParam();
    return options;
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, EngineOnKernel, ::testing::ValuesIn(runnable_kernels()),
                         [](const ::testing::TestParamInfo<engine::Kernel>& info) {
                           return std::string(engine::kernel_name(info.param));
                         });

TEST_P(EngineOnKernel, MatchesTheRecordWalkOnBuiltAndReloadedNetworks) {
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
      engine::Options options = options_with_threads(1);
      options.block_pairs = 16;  // several blocks, the last one partial
      const Outcome ref = train_twice(a, s, true, options);
      const Outcome eng = train_twice(b, s, false, options);
      expect_same(ref, eng, "network " + std::to_string(c.seed) + (reloaded ? " reloaded" : ""));
    }
  }
}

// Every field, and the saved network file byte for byte, on every kernel
// and thread count; layers of 50 and 70 nodes end in partial tiles and
// partial vectors of every width.
TEST(Engine, ResultsAndSavedFileDoNotDependOnThreadsOrKernel) {
  const Case c{{20, 50, 70, 6}, 150, 11};
  const Settings s = random_settings(99);
  std::vector<Outcome> outcomes;
  std::vector<std::string> files;
  std::vector<std::string> names;
  for (engine::Kernel kernel : runnable_kernels()) {
    for (int threads : {1, 3, 8}) {
      Console con = Console::for_text("");
      Simulator sim(con);
      build(sim, c);
      engine::Options options;
      options.threads = threads;
      options.kernel = kernel;
      options.block_pairs = 48;
      outcomes.push_back(train_twice(sim, s, false, options));
      files.push_back(network_file_text(sim));
      names.push_back(std::string(engine::kernel_name(kernel)) + ", " + std::to_string(threads) + " threads");
    }
  }
  for (std::size_t i = 1; i < outcomes.size(); ++i) {
    expect_same(outcomes[0], outcomes[i], names[i]);
    EXPECT_EQ(files[0], files[i]) << names[i];
  }
}

// A case trained on the engine and by the record walk, from the same start.
void expect_engine_matches_walk(const Case& c, const Settings& s, const engine::Options& options,
                                const std::string& what) {
  Console con_a = Console::for_text(""), con_b = Console::for_text("");
  Simulator a(con_a), b(con_b);
  build(a, c);
  build(b, c);
  expect_same(train_twice(a, s, true, options), train_twice(b, s, false, options), what);
}

// Long products: a layer of 300 inputs (the forward product) and, with the
// default block, 300 pairs (the gradient), on one thread and on several.
TEST_P(EngineOnKernel, LongProductsMatchTheRecordWalk) {
  const Case c{{300, 20, 3}, 300, 41};
  Settings s = random_settings(5);
  s.epochs = 3;
  for (int threads : {1, 4}) {
    const engine::Options options = options_with_threads(threads);
    expect_engine_matches_walk(c, s, options, std::to_string(threads) + " threads");
  }
}

// Training sets whose inputs take more room than the engine packs once for
// all epochs, so that every block packs them again; one whose last tile
// runs past the last pair. One block or several, one thread or several.
TEST_P(EngineOnKernel, InputsTooManyToPackOnceMatchTheRecordWalk) {
  constexpr std::size_t kPackedOnceAtMost = std::size_t{2} << 20;
  for (const Case& c : {Case{{300, 8, 2}, 1700, 43}, Case{{300, 8, 2}, 1699, 44}}) {
    ASSERT_GT(static_cast<std::size_t>(c.pairs) * 320 * sizeof(float), kPackedOnceAtMost);
    Settings s = random_settings(c.seed);
    s.epochs = 2;
    for (int threads : {1, 3}) {
      for (int block_pairs : {0, 2000}) {
        engine::Options options = options_with_threads(threads);
        options.block_pairs = block_pairs;
        options.input_panel_bytes = kPackedOnceAtMost;
        expect_engine_matches_walk(c, s, options,
                                   std::to_string(c.pairs) + " pairs, " + std::to_string(threads) +
                                       " threads, block " + std::to_string(block_pairs));
      }
    }
  }
}

// Hand-edited layouts: duplicate, skipping, backward and same-layer edges,
// added and removed nodes. The engine may refuse them; the result must be
// the record walk's all the same.
TEST_P(EngineOnKernel, EditedNetworksGiveTheSameResults) {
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
         connect_node_to_layer(s.net, n, l->next, [&] { return s.random_weight(); });
         for (Node* p = s.net.first_layer->first_node; p; p = p->next) make_edge(s.net, p, n)->weight = s.random_weight();
       }},
      {"added node without edges", [](Simulator& s) { add_nodes(s.net, find_layer(s.net, 2), 1); }},
      {"removed node", [](Simulator& s) {
         Node* n = find_node(s.net, 2, 4);
         unlink_first_out_edge_to_in_layers_but_last(s.net, n);
         unlink_first_in_edge_from_in_layers_but_first(s.net, n);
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
    const engine::Options options = options_with_threads(2);
    expect_same(train_twice(a, s, true, options), train_twice(b, s, false, options), name);
  }
}

// An infinite target (a training file may hold "inf") makes the weights
// infinite after the first epoch. One thread updates in a pass of its own;
// several share the update.
TEST_P(EngineOnKernel, DivergingRunsStopAlike) {
  const Case c{{4, 6, 3}, 10, 31};
  Settings s = random_settings(3);
  s.epochs = 30;
  for (int threads : {1, 3}) {
    Console con_a = Console::for_text(""), con_b = Console::for_text("");
    Simulator a(con_a), b(con_b);
    for (Simulator* sim : {&a, &b}) {
      build(*sim, c);
      sim->training->first->next->outputs->value = std::numeric_limits<float>::infinity();
    }
    const engine::Options options = options_with_threads(threads);
    const Outcome ref = train_twice(a, s, true, options);
    const Outcome eng = train_twice(b, s, false, options);
    EXPECT_EQ(ref.result.end, RunEnd::diverged);
    EXPECT_EQ(ref.result.epochs, 2);
    expect_same(ref, eng, "diverging on " + std::to_string(threads) + " threads");
  }
}

TEST(Engine, VectorExpPlusOneMatchesTheLibrary) {
  if (!engine::cpu_runs(engine::Kernel::avx2)) GTEST_SKIP() << "no AVX2 on this processor";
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
  // An odd length: the last values go through each width's tail.
  z.push_back(2.5f);
  std::vector<std::pair<const char*, void (*)(const float*, float*, int)>> widths = {{"AVX2", engine::exp_plus_one_avx2}};
  if (engine::cpu_runs(engine::Kernel::avx512)) widths.push_back({"AVX-512", engine::exp_plus_one_avx512});
  for (const auto& [name, vector_exp] : widths) {
    std::vector<float> out(z.size());
    vector_exp(z.data(), out.data(), static_cast<int>(z.size()));
    std::size_t differing = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
      const float expected = engine::exp_plus_one(z[i]);
      differing += std::memcmp(&expected, &out[i], sizeof expected) != 0;
    }
    EXPECT_EQ(differing, 0u) << name;
  }
}

// The compiled forward pass against the walk: the error measure, file
// productions and recurrent productions give the same numbers to the bit
// and leave the same records, on built, reloaded and edited networks, with
// infinite and NaN inputs.
namespace recall_cases {

// Every float of every record as bits, NaNs as they are.
std::vector<uint32_t> exact_fields(const Network& net) {
  std::vector<uint32_t> out;
  auto add = [&](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    out.push_back(bits);
  };
  for (Layer* l = net.first_layer; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (float v : {n->threshold, n->activation, n->delta, n->threshold_grad}) add(v);
      for (Edge* e = n->in_edges; e; e = e->next_in) add(e->weight);
    }
  }
  return out;
}

uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

enum class Inputs { plain, infinite, nan };

struct RecallCase {
  const char* name;
  Case net;
  Transfer tf;
  void (*prepare)(Simulator&);  // reload or edit; may be null
  Inputs inputs;
  bool compiled;  // the compiled pass takes it (the others fall back)
};

void reloaded(Simulator& sim) { reload(sim); }
void added_node(Simulator& s) {
  Layer* l = find_layer(s.net, 2);
  add_nodes(s.net, l, 1);
  Node* n = find_node(s.net, 2, count_nodes(l->first_node));
  connect_node_to_layer(s.net, n, l->next, [&] { return s.random_weight(); });
  for (Node* p = s.net.first_layer->first_node; p; p = p->next) make_edge(s.net, p, n)->weight = s.random_weight();
}
void removed_node(Simulator& s) {
  Node* n = find_node(s.net, 2, 2);
  unlink_first_out_edge_to_in_layers_but_last(s.net, n);
  unlink_first_in_edge_from_in_layers_but_first(s.net, n);
  find_node(s.net, 2, 1)->next = n->next;
}
void deleted_edge(Simulator& s) {
  Node* a = find_node(s.net, 1, 2);
  Node* t = find_node(s.net, 2, 1);
  unlink_in_edge(t, a);
  unlink_out_edge(a, t);
}
void skipping_edge(Simulator& s) {
  make_edge(s.net, find_node(s.net, 1, 1), find_node(s.net, 3, 1))->weight = 0.7f;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

const RecallCase kRecallCases[] = {
    {"built", {{3, 5, 2}, 40, 41}, {1.0f, 1.0f, 0}, nullptr, Inputs::plain, true},
    {"built symmetric, odd M and T", {{17, 40, 9}, 61, 42}, {1.7f, 0.6f, 1}, nullptr, Inputs::plain, true},
    {"reloaded, four layers", {{30, 20, 20, 12}, 53, 43}, {2.5f, 1.3f, 1}, reloaded, Inputs::plain, true},
    {"recurrent shape, tiny T", {{8, 3, 8}, 20, 44}, {0.9f, 0.01f, 0}, nullptr, Inputs::plain, true},
    {"added node", {{6, 7, 4}, 30, 45}, {1.0f, 1.0f, 1}, added_node, Inputs::plain, true},
    {"removed node", {{6, 7, 4}, 30, 46}, {1.0f, 2.0f, 0}, removed_node, Inputs::plain, true},
    {"deleted edge", {{6, 7, 4}, 30, 47}, {1.3f, 1.0f, 0}, deleted_edge, Inputs::plain, false},
    {"skipping edge", {{6, 7, 4}, 30, 48}, {1.0f, 1.0f, 0}, skipping_edge, Inputs::plain, false},
    {"infinite inputs", {{9, 11, 9}, 33, 49}, {1.0f, 1.0f, 1}, nullptr, Inputs::infinite, true},
    {"NaN and infinite inputs", {{9, 11, 9}, 33, 50}, {1.1f, 0.8f, 0}, reloaded, Inputs::nan, true},
};

// Infinite and NaN values among the inputs of some pairs.
void special_inputs(Simulator& sim, Inputs kind) {
  if (kind == Inputs::plain) return;
  int p = 0;
  for (TrainingPair* pair = sim.training->first; pair; pair = pair->next, ++p) {
    VectorValue* v = pair->inputs;
    if (p % 3 == 0) v->value = kInf;
    if (p % 3 == 1) v->next->value = -kInf;
    if (p % 4 == 2) v->value = kInf, v->next->value = -kInf;  // an infinite sum: a NaN of the processor's own
    if (kind == Inputs::nan && p % 5 == 1) v->next->next->value = kNan;
    if (kind == Inputs::nan && p % 5 == 3) v->next->next->value = -kNan;
  }
}

std::vector<float> input_vectors(const Simulator& sim) {
  std::vector<float> in;
  const int n = count_input_nodes(sim.net);
  for (const TrainingPair* pair = sim.training_pairs(); pair; pair = pair->next) {
    int i = 0;
    for (const VectorValue* v = pair->inputs; v && i < n; v = v->next, ++i) in.push_back(v->value);
  }
  return in;
}

// The set's values in rows, as the file reader keeps them beside the lists.
PairRows rows_of(const Simulator& sim) {
  PairRows rows;
  for (const TrainingPair* pair = sim.training_pairs(); pair; pair = pair->next, ++rows.pairs) {
    int n_in = 0, n_out = 0;
    for (const VectorValue* v = pair->inputs; v; v = v->next, ++n_in) rows.inputs.push_back(v->value);
    for (const VectorValue* v = pair->outputs; v; v = v->next, ++n_out) rows.targets.push_back(v->value);
    rows.n_in = n_in;
    rows.n_out = n_out;
  }
  return rows;
}

}  // namespace recall_cases

TEST_P(EngineOnKernel, CompiledErrorAndProductionsMatchTheWalk) {
  using namespace recall_cases;
  for (const RecallCase& c : kRecallCases) {
    SCOPED_TRACE(c.name);
    Console con_a = Console::for_text(""), con_b = Console::for_text("");
    Simulator a(con_a), b(con_b);
    for (Simulator* sim : {&a, &b}) {
      build(*sim, c.net);
      if (c.prepare) c.prepare(*sim);
      special_inputs(*sim, c.inputs);
    }
    engine::Options options = options_with_threads(2);
    options.force = true;
    options.block_pairs = 16;  // several blocks, the last one partial

    // The error measure.
    const float walked = error_measure(a.net, a.training_pairs(), c.tf);
    const float compiled = compiled_error_measure(b.net, b.training_pairs(), c.tf, options);
    EXPECT_EQ(bits(walked), bits(compiled));
    EXPECT_EQ(exact_fields(a.net), exact_fields(b.net));
    // The same, the values taken from the set's rows.
    const PairRows rows = rows_of(b);
    options.pair_rows = &rows;
    EXPECT_EQ(bits(walked), bits(compiled_error_measure(b.net, b.training_pairs(), c.tf, options)));
    options.pair_rows = nullptr;

    // File productions: the set's inputs as the vectors.
    const std::vector<float> in = input_vectors(a);
    const int n_in = count_input_nodes(a.net);
    const int n_out = count_output_nodes(a.net);
    const int vectors = static_cast<int>(in.size()) / n_in;
    std::vector<float> expected;
    std::size_t at = 0;
    for (int v = 0; v < vectors; ++v) {
      for (Node* n = a.net.first_layer->first_node; n; n = n->next) n->activation = in[at++];
      forward_pass(a.net, c.tf);
      for (Node* n = last_layer(a.net)->first_node; n; n = n->next) expected.push_back(n->activation);
    }
    Recall recall(b.net, c.tf, vectors, options);
    EXPECT_EQ(recall.compiled(), c.compiled);
    std::vector<float> out;
    recall.run(in, vectors, out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(vectors) * static_cast<std::size_t>(n_out));
    std::size_t differing = 0;
    for (std::size_t i = 0; i < out.size(); ++i) differing += bits(out[i]) != bits(expected[i]);
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(exact_fields(a.net), exact_fields(b.net));

    // Recurrent productions: the outputs fed back for a few cycles.
    if (n_in != n_out) continue;
    Recall cycles(b.net, c.tf, 6, options);
    for (int cycle = 0; cycle < 6; ++cycle) {
      forward_pass(a.net, c.tf);
      cycles.forward();
      for (Simulator* sim : {&a, &b}) {
        Node* input = sim->net.first_layer->first_node;
        for (Node* o = last_layer(sim->net)->first_node; o && input; o = o->next, input = input->next) {
          input->activation = o->activation;
        }
      }
      EXPECT_EQ(exact_fields(a.net), exact_fields(b.net)) << "cycle " << cycle;
    }
  }
}

}  // namespace
}  // namespace quorvel
