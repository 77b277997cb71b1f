/*
 * Turns a workload description into a linked network and training set, then measures how long
 * training on it takes. A problem is built once per measurement, and repeated runs go on with that
 * same network rather than a fresh one. Run times are collected first and reduced afterwards,
 * either to a mean or to a minimum per epoch. A separate measurement drives one compiled engine
 * directly and compares its error passes with its epochs.
 */
#include "bench/workloads.h"

#include <chrono>
#include <memory>

#include "console/console.h"
#include "network/random_weights.h"
#include "training/epoch.h"

namespace quorvel::bench {

// A pair count of 4 is what makes make_problem produce the exclusive-or table, so another entry
// with 4 pairs would get that data instead of random inputs.
std::vector<Workload> standard_workloads() {
  return {
      {"XOR 2-2-1", {2, 2, 1}, 4, 20000, 0, 20000, false},
      {"64-32-10", {64, 32, 10}, 1797, 20, 0, 200},
      {"256-512-256-10", {256, 512, 256, 10}, 4096, 1, 64, 20},
      {"784-1024-10", {784, 1024, 10}, 2000, 1, 32, 20},
  };
}

// Expects an empty `p`: values are appended to its two vectors, while the head of its pair list is
// overwritten.
void make_problem(const Workload& w, Problem& p) {
  float seed = 16200.0f;
  make_layers(p.net, static_cast<int16_t>(w.sizes.size()));
  std::size_t k = 0;
  for (Layer* l = p.net.first_layer; l; l = l->next) add_nodes(p.net, l, static_cast<int16_t>(w.sizes[k++]));
  for (Layer* l = p.net.first_layer; l && l->next; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Node* t = l->next->first_node; t; t = t->next) {
        Edge* e = make_edge(p.net, n, t);
        e->weight = e->prev_weight = random_weight(seed, -0.5f, 0.5f);
      }
    }
  }
  const int n_in = w.sizes.front();
  const int n_out = w.sizes.back();
  TrainingPair* last = nullptr;
  for (int i = 0; i < w.pairs; ++i) {
    TrainingPair* pair = p.set.new_training_pair();
    (last ? last->next : p.set.first) = pair;
    last = pair;
    // `v` points at the link to fill next, so the first value needs no case of its own; the link
    // must be set before the loop steps through it.
    VectorValue** v = &pair->inputs;
    for (int j = 0; j < n_in; ++j, v = &(*v)->next) {
      *v = p.set.new_vector_value();
      (*v)->value = w.pairs == 4 ? static_cast<float>((j == 0 ? i >> 1 : i) & 1) : random_weight(seed, 0.0f, 1.0f);
      p.inputs.push_back((*v)->value);
    }
    // -1 selects the exclusive-or target: pair 2 has inputs 1, 0 and target 1. Otherwise the
    // classes take turns, so with 10 outputs pair 13 has its 1 at output 3.
    const int hot = w.pairs == 4 ? -1 : i % n_out;
    v = &pair->outputs;
    for (int j = 0; j < n_out; ++j, v = &(*v)->next) {
      *v = p.set.new_vector_value();
      (*v)->value = hot < 0 ? static_cast<float>(((i >> 1) ^ i) & 1) : (j == hot ? 1.0f : 0.0f);
      p.targets.push_back((*v)->value);
    }
  }
}

double flops_per_epoch(const Workload& w) {
  double edges = 0;
  double hidden_edges = 0;
  // Edges leaving the input layer count twice, later ones three times. For 2-2-1 with 4 pairs:
  // edges 6, hidden edges 2, so 2 * 4 * (12 + 2) = 112.
  for (std::size_t k = 1; k < w.sizes.size(); ++k) {
    const double e = static_cast<double>(w.sizes[k - 1]) * w.sizes[k];
    edges += e;
    if (k >= 2) hidden_edges += e;
  }
  // One multiply and one add per edge per pair, for the forward pass, the
  // gradient and, where there is one, the hidden delta.
  return 2.0 * w.pairs * (2.0 * edges + hidden_edges);
}

namespace {

// Training runs of `epochs` epochs each on the workload, repeated for at
// least `min_seconds`: each run's seconds and epochs. With `pairs` above 0
// the set is cut to that many pairs.
struct Run {
  double seconds;
  int epochs;
};
std::vector<Run> timed_runs(const Workload& w, int epochs, bool reference, const engine::Options& options,
                            double min_seconds, int pairs) {
  Problem p;
  make_problem(w, p);
  if (pairs > 0 && pairs < w.pairs) {
    TrainingPair* last = p.set.first;
    for (int i = 1; i < pairs; ++i) last = last->next;
    last->next = nullptr;
  }
  Console con = Console::for_text("");
  LearningRates rates;
  EpochSetup setup{p.net, p.set.first, Transfer{}, rates, 0.0f, con, nullptr};
  setup.reference_only = reference;
  setup.engine_options = options;
  const auto start = Clock::now();
  std::vector<Run> runs;
  do {
    const auto run_start = Clock::now();
    // The cap keeps the count within int16_t. The epochs reported back are recorded, not those
    // asked for.
    const int done = run_epochs(setup, static_cast<int16_t>(std::min(epochs, 30000)), 0).epochs;
    // The console keeps its output in memory, which would otherwise grow from run to run.
    con.clear_output();
    runs.push_back({seconds_since(run_start), done});
  } while (seconds_since(start) < min_seconds);
  return runs;
}

}  // namespace

double time_run(const Workload& w, int epochs, bool reference, const engine::Options& options,
                double min_seconds, int pairs) {
  double seconds = 0;
  long done = 0;
  for (const Run& r : timed_runs(w, epochs, reference, options, min_seconds, pairs)) {
    seconds += r.seconds;
    done += r.epochs;
  }
  const double per_epoch = seconds / static_cast<double>(std::max(1L, done));
  // This condition must match the cut in timed_runs. Timing 64 of 4096 pairs multiplies the result
  // by 64.
  return pairs > 0 && pairs < w.pairs ? per_epoch * w.pairs / pairs : per_epoch;
}

double best_run(const Workload& w, int epochs, const engine::Options& options, double min_seconds) {
  double best = 0;
  for (const Run& r : timed_runs(w, epochs, false, options, min_seconds, 0)) {
    const double per_epoch = r.seconds / std::max(1, r.epochs);
    // Zero means that no run has been taken yet.
    if (best == 0 || per_epoch < best) best = per_epoch;
  }
  return best;
}

HeldOutShare held_out_share(const Workload& w, double min_seconds) {
  Problem p;
  make_problem(w, p);
  const PairRows rows{w.sizes.front(), w.sizes.back(), w.pairs, p.inputs, p.targets};
  engine::Options options;
  options.force = true;
  std::unique_ptr<engine::Engine> e = engine::Engine::compile(p.net, p.set.first, Transfer{}, options);
  if (!e) return {};
  double epochs = 0;
  double tests = 0;
  double errors = 0;
  std::vector<float> room;  // as a training run keeps it
  // An epoch, a test error and a training error in turn, so that the
  // machine's load weighs on all three alike.
  do {
    auto start = Clock::now();
    e->run_epoch(0.001f, 0.0f);
    (void)e->clear_and_product_sum();
    epochs += seconds_since(start);
    start = Clock::now();
    (void)held_out_error(e.get(), p.net, p.set.first, &rows, Transfer{}, options, &room);
    tests += seconds_since(start);
    start = Clock::now();
    (void)e->compute_error();
    errors += seconds_since(start);
  } while (epochs + tests + errors < min_seconds);
  return {tests / epochs, errors / epochs};
}

#ifndef QUORVEL_BENCH_SGEMM
// These stand in for the definitions in src/bench/sgemm_rate.cpp; linking both would define the
// functions twice, so the macro must be set when that source is built in.
double sgemm_rate(const Workload&, int, double) { return 0.0; }
bool sgemm_checks() { return false; }
#endif

}  // namespace quorvel::bench
