// The annealing run: schedule states, the random changes and what they
// leave untouched, and schedules set after other commands of their line.
#include <gtest/gtest.h>

#include <bit>

#include <cstring>
#include <limits>

#include "lpci/annealing_changes.h"
#include "lpci/lpci_fixture.h"
#include "network/random_weights.h"
#include "training/dialogues/interrupt_window.h"

namespace quorvel::test {
namespace {

// Gives every edge and node a training history to be cleared.
void dirty_history(Simulator& sim) {
  // Each edge hangs in the out-list of one node, so walking layers, nodes and out-edges reaches
  // every edge once. Every field gets a non-zero value, so a later zero can only come from a
  // clear. Weights and thresholds stay untouched, which lets a snapshot from weights() be taken
  // before or after this call.
  for (Layer* l = sim.net.first_layer; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      n->delta = 0.5f;
      n->threshold_grad = 0.25f;
      n->activation = 0.75f;
      for (Edge* e = n->out_edges; e; e = e->next_out) {
        e->prev_weight = 1.5f;
        e->change = 0.125f;
        e->prev_change = -0.125f;
        e->grad = 2.0f;
      }
    }
  }
}

// Flattens thresholds and edge weights into one vector in list order. Two snapshots compare entry
// by entry only if no node or edge was added, removed or reordered between them.
std::vector<float> weights(Simulator& sim) {
  std::vector<float> w;
  for (Layer* l = sim.net.first_layer; l; l = l->next)
    for (Node* n = l->first_node; n; n = n->next) {
      w.push_back(n->threshold);
      for (Edge* e = n->out_edges; e; e = e->next_out) w.push_back(e->weight);
    }
  return w;
}

void expect_history_cleared(Simulator& sim) {
  // The checks are EXPECT rather than ASSERT, so one failure doesn't hide the other fields that
  // kept their history.
  for (Layer* l = sim.net.first_layer; l; l = l->next)
    for (Node* n = l->first_node; n; n = n->next) {
      EXPECT_EQ(n->delta, 0.0f);
      EXPECT_EQ(n->threshold_grad, 0.0f);
      EXPECT_EQ(n->activation, 0.0f);
      for (Edge* e = n->out_edges; e; e = e->next_out) {
        EXPECT_EQ(e->prev_weight, 0.0f);
        EXPECT_EQ(e->change, 0.0f);
        EXPECT_EQ(e->prev_change, 0.0f);
        EXPECT_EQ(e->grad, 0.0f);
      }
    }
}

TEST(Annealing, UndefinedThenExhaustedScheduleChangesNothing) {
  // The first annealing finds no schedule and the empty line answers its Press RETURN. The second
  // uses up the one triple. The third is refused, and the next empty line answers that prompt
  // before exit is read.
  LpciFixture f("annealing\n\nset schedule 0 0 0\nannealing\nannealing bps\n\nexit\n");
  f.give_xor_set();
  dirty_history(f.sim);
  const std::vector<float> before = weights(f.sim);
  f.lpci();
  const std::string& out = f.con.output();
  EXPECT_NE(out.find("LPCI> Undefined annealing schedule\nPress RETURN to continue!LPCI> "),
            std::string::npos);
  const std::size_t exhausted = out.find(
      "Annealing schedule has been exhausted, please redefine again!\nPress RETURN to continue!");
  ASSERT_NE(exhausted, std::string::npos);
  EXPECT_EQ(out.find("Reaching criteria of annealing scheduling 2"), std::string::npos);
  // A triple with both bounds 0: no weight or threshold moves, the history goes.
  EXPECT_EQ(weights(f.sim), before);
  expect_history_cleared(f.sim);
  // A used schedule keeps its triples. Exhausted is this flag on a schedule that isn't empty,
  // which is how the third command gets a different message from the first.
  EXPECT_TRUE(f.sim.schedule_used);
  EXPECT_FALSE(f.sim.schedule.empty());
}

TEST(Annealing, ANewScheduleMakesItReadyAgain) {
  LpciFixture f("set schedule 0 0 0\nannealing\nset schedule 0 0 0\nannealing\nexit\n");
  f.give_xor_set();
  f.lpci();
  const std::string& out = f.con.output();
  const std::size_t first = out.find("Reaching criteria of annealing scheduling 1\n");
  ASSERT_NE(first, std::string::npos);
  // Searching from first + 1 forces a second, separate occurrence. With a single find the first
  // run alone would satisfy both checks.
  EXPECT_NE(out.find("Reaching criteria of annealing scheduling 1\n", first + 1), std::string::npos);
  EXPECT_EQ(out.find("exhausted"), std::string::npos);
}

TEST(Annealing, ChangesCoverOnlyTheRecordedLayerPairs) {
  LpciFixture f("");
  f.give_xor_set();
  Simulator& sim = f.sim;
  // Matrix entries with distinct values: pair p, row r, column c.
  for (int p = 1; p <= 2; ++p)
    for (int r = 1; r <= sim.annealing.size(p + 1); ++r)
      for (int c = 0; c <= sim.annealing.size(p); ++c)
        sim.annealing.entry(p, r, c) = static_cast<float>(p * 100 + r * 10 + c) / 1024.0f;
  // A node added to layer 2 beyond its recorded size, with edges from and to it,
  // an edge that skips layer 2, one that runs backwards and one inside layer 2.
  add_nodes(sim.net, find_layer(sim.net, 2), 1);
  // Layer 2 had nodes 1 to 3 when the matrices were sized, so the added node is number 4 and no
  // row or column of theirs stands for it.
  Node* extra = f.node(2, 4);
  make_edge(sim.net, f.node(1, 1), extra)->weight = 1.0f;
  make_edge(sim.net, extra, f.node(3, 1))->weight = 2.0f;
  make_edge(sim.net, f.node(1, 2), f.node(3, 1))->weight = 3.0f;
  make_edge(sim.net, f.node(2, 3), f.node(1, 1))->weight = 4.0f;
  make_edge(sim.net, f.node(2, 1), f.node(2, 2))->weight = 5.0f;
  // This must come after the extra edges are made: they too need a history, because the final
  // check expects it cleared even on edges the matrices don't cover.
  dirty_history(sim);
  const float w122 = f.edge(1, 2, 2, 2)->weight;
  const float w231 = f.edge(2, 3, 3, 1)->weight;
  const float t22 = f.node(2, 2)->threshold;
  const float t31 = f.node(3, 1)->threshold;

  apply_annealing_weights(sim);

  // In entry(p, r, c) p is the lower layer of the pair, r the node the edge enters and c the node
  // it leaves. The edge from node 2 of layer 1 to node 2 of layer 2 gets 122 / 1024.
  EXPECT_EQ(f.edge(1, 2, 2, 2)->weight, w122 + sim.annealing.entry(1, 2, 2));
  // Row and column differ here, so swapping them would be noticed: the edge from node 3 to node 1
  // takes entry(2, 1, 3), which is 213 / 1024, and not the value of some other cell.
  EXPECT_EQ(f.edge(2, 3, 3, 1)->weight, w231 + sim.annealing.entry(2, 1, 3));
  // Column 0 holds the change for the threshold of the row's node, here 120 / 1024. Source nodes
  // therefore count from column 1.
  EXPECT_EQ(f.node(2, 2)->threshold, t22 + sim.annealing.entry(1, 2, 0));
  EXPECT_EQ(f.node(3, 1)->threshold, t31 + sim.annealing.entry(2, 1, 0));
  EXPECT_EQ(f.node(1, 1)->threshold, 0.0f);  // the input layer's thresholds never change
  // Not covered by the matrices: unchanged.
  EXPECT_EQ(f.edge(1, 1, 2, 4)->weight, 1.0f);
  EXPECT_EQ(f.edge(2, 4, 3, 1)->weight, 2.0f);
  EXPECT_EQ(f.edge(1, 2, 3, 1)->weight, 3.0f);
  EXPECT_EQ(f.edge(2, 3, 1, 1)->weight, 4.0f);
  EXPECT_EQ(f.edge(2, 1, 2, 2)->weight, 5.0f);
  // Its threshold would need row 4 of pair 1, past the recorded size of 3, so it stays at the 0 it
  // started with.
  EXPECT_EQ(extra->threshold, 0.0f);
  expect_history_cleared(sim);
}

TEST(Annealing, AnotherNetworkStartsWithZeroMatricesOfItsOwnSizes) {
  LpciFixture f("");
  // The matrices of the fixture's network are filled before that network is replaced. The listing
  // below must show nothing of them, neither their values nor their sizes.
  randomize_annealing_weights(f.sim, f.sim.rand_lower, f.sim.rand_upper);
  install_layered(f.sim, {1, 2});
  apply_annealing_weights(f.sim);
  list_annealing_weights(f.sim);
  // The listing shows the matrices, not the network's own weights. Sizes 1 and 2 make one pair
  // with two rows, hence two edge lines and two threshold lines. Layer 1 has no threshold line
  // because no pair leads into it.
  EXPECT_EQ(f.con.output(),
            "----From----   -----To-----\n"
            "Layer   Unit   Layer   Unit   Weight\n"
            "------------   ------------   ----------\n"
            "  1       1      2       1    0.0000000\n"
            "  1       1      2       2    0.0000000\n"
            "----Threshold Value-----\n"
            "Layer   Unit   Threshold\n"
            "------------   ---------\n"
            "  2       1     0.0000000\n"
            "  2       2     0.0000000\n");
}

TEST(Annealing, ScheduleSetAfterOtherCommandsOfItsLineRunsAllItsTriples) {
  // The triples come after another command on the same line, so the schedule has to be read from
  // the middle of the line. In the second form 5 is the name of the log file, and the triples are
  // parted by blanks instead of a semicolon.
  for (const char* line : {"show annealingw;set schedule 20 -1 1;5 0 0",
                           "set log 5 set schedule 20 -1 1 5 0 0",
                           "cls set schedule 20 -1 1;5 0 0"}) {
    LpciFixture f(std::string(line) + "\nannealing\nexit\n");
    f.give_xor_set();
    f.lpci();
    const std::string& out = f.con.output();
    EXPECT_NE(out.find("Reaching criteria of annealing scheduling 2\n"), std::string::npos) << line;
    // Both triples add to the count, 20 + 5 = 25, while epochs_to_run and the bounds keep only
    // what the second triple set.
    EXPECT_EQ(f.sim.epochs_run, 25) << line;
    EXPECT_EQ(f.sim.epochs_to_run, 5) << line;
    EXPECT_EQ(f.sim.rand_lower, 0.0f) << line;
    EXPECT_EQ(f.sim.rand_upper, 0.0f) << line;
  }
}

TEST(Annealing, TwoTriplesLeaveTheLastTriplesSettings) {
  LpciFixture f("set schedule 7 -1 1;9 -0.5 0.25\nannealing\nexit\n");
  f.give_xor_set();
  // Starting at 100 shows that a run adds to the count instead of restarting it: 100 + 7 + 9 =
  // 116.
  f.sim.epochs_run = 100;
  f.lpci();
  EXPECT_EQ(f.sim.epochs_run, 116);
  EXPECT_EQ(f.sim.epochs_to_run, 9);
  EXPECT_EQ(f.sim.rand_lower, -0.5f);
  EXPECT_EQ(f.sim.rand_upper, 0.25f);
  const std::string& out = f.con.output();
  const std::size_t one = out.find("Reaching criteria of annealing scheduling 1\n");
  const std::size_t two = out.find("Reaching criteria of annealing scheduling 2\n");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  EXPECT_LT(one, two);
  // The run ends with the network just changed: no training history.
  expect_history_cleared(f.sim);
}

TEST(Annealing, ConvergedTrainingIsFollowedByTheChanges) {
  // Each triple allows 100 epochs, far more than the 20 after which converge mode first checks the
  // error, so an early stop shows clearly in the count.
  LpciFixture f("set schedule 100 0.5 0.5;100 0.5 0.5\nannealing\nexit\n");
  f.give_xor_set();
  f.sim.converge_mode = true;
  f.sim.target_error = 100.0f;  // reached at the first check, after 20 epochs
  f.lpci();
  // Convergence ends the training of one triple but not the run: 20 epochs for each of the two
  // triples, where full training would give 200.
  EXPECT_EQ(f.sim.epochs_run, 40);
  EXPECT_NE(f.con.output().find("Reaching criteria of annealing scheduling 2\n"), std::string::npos);
  expect_history_cleared(f.sim);
}

TEST(Annealing, InterruptedTrainingEndsTheRunBeforeItsChanges) {
  LpciFixture f("set schedule 50 0.5 0.5;60 0.25 0.75\nannealing\nexit\n");
  f.give_xor_set();
  // Ctrl-C as if pressed during the first epoch of the first triple.
  interrupt_requested = 1;
  f.lpci();
  // The flag is global. Left set, it would stop the next training in this process, so the run has
  // to take it back.
  EXPECT_EQ(interrupt_requested, 0);
  EXPECT_EQ(f.sim.epochs_run, 1);
  const std::string& out = f.con.output();
  EXPECT_NE(out.find("Annealing ended in schedule no 1, before its random changes\n"), std::string::npos);
  EXPECT_EQ(out.find("Reaching criteria"), std::string::npos);
  // The trained network is kept as it is: its last changes are still there.
  EXPECT_NE(f.edge(2, 1, 3, 1)->change, 0.0f);
  // A run that was cut short still uses up the schedule, so annealing needs a new set schedule
  // before it can start again.
  EXPECT_TRUE(f.sim.schedule_used);
  // What the menus show afterwards is the triple the run began last.
  EXPECT_EQ(f.sim.epochs_to_run, 50);
  EXPECT_EQ(f.sim.rand_lower, 0.5f);
  EXPECT_EQ(f.sim.rand_upper, 0.5f);
}

TEST(Annealing, DivergedTrainingEndsTheRun) {
  LpciFixture f("set schedule 5 0.5 0.5;5 0.5 0.5\nannealing\nexit\n");
  // A NaN target makes the error NaN from the first epoch on, which ends the run in triple 1
  // before any weights are changed at random.
  f.give_training_set({{{0, 1}, {std::numeric_limits<float>::quiet_NaN()}}});
  f.lpci();
  EXPECT_NE(f.con.output().find("Annealing ended in schedule no 1, before its random changes\n"),
            std::string::npos);
  EXPECT_EQ(f.con.output().find("Reaching criteria"), std::string::npos);
  EXPECT_EQ(f.node(1, 1)->activation, 0.0f);  // the input was presented; nothing was cleared after
  // This is the telling check of the two. A cleared node would also read 0, but only a presented
  // input of 1 leaves 1 here.
  EXPECT_EQ(f.node(1, 2)->activation, 1.0f);
}

// The run on the compiled engine against the run over the records: the
// same screens, log file, records and settings, byte for byte.
namespace compiled_runs {

// One row of the comparison. The fields up to skipping_edge shape the network and its settings.
// The field compiled is not a request but the answer expected from the engine for that layout.
struct AnnealingRun {
  const char* name;
  std::vector<int16_t> sizes;
  Transfer tf;
  int16_t converge;
  bool reload;           // saved and read back: out-lists reversed
  bool skipping_edge;    // a layout the engine refuses
  bool compiled;         // the engine takes it
  bool interrupted = false;  // Ctrl-C as if pressed in the first epoch
};

// Called twice for each row and must give identical bits both times, so everything random in it
// starts from a fixed seed.
void build(Simulator& sim, const AnnealingRun& r) {
  // The seed and bounds must be set before connect_all, because its lambda draws one weight from
  // the simulator for each edge.
  sim.rand_seed = 4242.0f;
  sim.rand_lower = -0.8f;
  sim.rand_upper = 0.8f;
  Network net = layered_network(r.sizes);
  connect_all(net, [&] { return sim.random_weight(); });
  sim.install_network(std::move(net), "unnamed");
  if (r.reload) {
    ASSERT_TRUE(install_network_text(sim, network_file_text(sim)));
  }
  if (r.skipping_edge) make_edge(sim.net, find_node(sim.net, 1, 1), find_node(sim.net, 3, 2))->weight = 0.3f;
  sim.amplitude = r.tf.amplitude;
  sim.temperature = r.tf.temperature;
  sim.symmetric = r.tf.symmetric;
  sim.converge_mode = r.converge;
  sim.target_error = 0.5f;
  std::vector<Pattern> patterns;
  // The patterns draw from their own seed, so their values don't depend on how many weights the
  // network took from the simulator's.
  float seed = 77.0f;
  for (int p = 0; p < 23; ++p) {
    Pattern pattern;
    for (int i = 0; i < r.sizes.front(); ++i) pattern.first.push_back(random_weight(seed, -1.0f, 1.0f));
    for (int i = 0; i < r.sizes.back(); ++i) pattern.second.push_back(random_weight(seed, 0.0f, 1.0f));
    patterns.push_back(std::move(pattern));
  }
  give_training_set(sim, patterns);
  // Set directly rather than through a command, so the random sequence isn't advanced by the
  // interpreter. An uninterrupted run without convergence trains 40 + 20 + 25 = 85 epochs.
  sim.schedule = {{40, -0.5f, 0.5f}, {20, -1.0f, 1.0f}, {25, -0.25f, 0.25f}};
}

std::vector<uint32_t> fields(const Simulator& sim) {
  std::vector<uint32_t> out = record_bits(sim.net);
  // Floats are compared as bit patterns: 0.0 and -0.0 count as different, and a NaN equals an
  // identical NaN. The epoch count is small enough to be exact as a float.
  for (float v : {sim.rates.eta, sim.rates.alpha, sim.rand_seed, static_cast<float>(sim.epochs_run)}) {
    out.push_back(std::bit_cast<uint32_t>(v));
  }
  return out;
}

const AnnealingRun kRuns[] = {
    {"built", {6, 9, 4}, {1.0f, 1.0f, 0}, 0, false, false, true},
    {"reloaded, four layers, symmetric, odd M and T", {5, 8, 7, 3}, {1.6f, 0.7f, 1}, 0, true, false, true},
    {"converge mode", {6, 9, 4}, {1.0f, 1.0f, 1}, 1, false, false, true},
    {"skipping edge", {6, 9, 4}, {1.0f, 1.0f, 0}, 0, false, true, false},
    {"interrupted", {6, 9, 4}, {1.0f, 1.0f, 0}, 0, true, false, true, true},
};

}  // namespace compiled_runs

TEST(Annealing, CompiledRunsWriteWhatTheWalkWrites) {
  using namespace compiled_runs;
  TempDir dir;
  for (const AnnealingRun& r : kRuns) {
    SCOPED_TRACE(r.name);
    std::string logs[2], screens[2];
    std::vector<uint32_t> records[2];
    // Pass 0 asks for the engine and pass 1 for the walk. Each has its own console and simulator,
    // so the second starts from the same state and not from what the first left.
    for (int k = 0; k < 2; ++k) {
      Console con = Console::for_text("");
      Simulator sim(con);
      build(sim, r);
      // Checks that the engine really accepts or refuses this layout. Without it, an engine that
      // silently refused every network would leave the walk compared with itself, and the test
      // would still pass.
      if (k == 0) {
        engine::Options force;
        force.force = true;
        CompiledAnnealing probe(sim.net, sim.training_pairs(), sim.transfer(), true, force);
        EXPECT_EQ(probe.engine() != nullptr, r.compiled);
      }
      sim.log_fp.reset(std::fopen("anneal.log", "w"));
      // Set inside the loop because a run takes the flag back. Set once before it, only the first
      // pass would be interrupted.
      if (r.interrupted) interrupt_requested = 1;
      run_annealing(sim, k == 0 ? AnnealingEngine::always : AnnealingEngine::never);
      // Closing the log writes out its buffered text, so this has to come before the file is read.
      sim.log_fp.reset();
      logs[k] = dir.read("anneal.log");
      screens[k] = con.output();
      records[k] = fields(sim);
    }
    EXPECT_EQ(logs[0], logs[1]);
    // Two empty logs would also be equal, so a minimum size proves that something was logged. The
    // interrupted row is left out because it stops after one epoch.
    if (!r.interrupted) {
      EXPECT_GT(logs[0].size(), 1000u);
    }
    EXPECT_EQ(screens[0], screens[1]);
    EXPECT_EQ(records[0], records[1]);
  }
}

}  // namespace
}  // namespace quorvel::test
