// The benchmark workloads: layered networks and training sets generated
// deterministically, and timing of training runs on them.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "network/records.h"
#include "training/engine/engine.h"

namespace quorvel::bench {

using Clock = std::chrono::steady_clock;

// Seconds from `start` to now.
inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Workload {
  std::string name;
  std::vector<int> sizes;
  int pairs;
  int reference_epochs;  // epochs timed with the record walk
  int reference_pairs;   // pairs of the set the record walk is timed on (0: all)
  int engine_epochs;     // epochs timed with the engine
  bool user_commands = true;  // in the table of commands a user waits for
};

std::vector<Workload> standard_workloads();

// A fully connected network with weights in [-0.5, 0.5] and a training set
// of inputs in [0, 1] with one-hot targets, from a fixed seed.
struct Problem {
  Network net;
  TrainingSet set;
  std::vector<float> inputs;   // pair-major copy, for other libraries
  std::vector<float> targets;  // pair-major copy
};
void make_problem(const Workload& w, Problem& p);

// Multiply-add work of one epoch: forward, gradients and hidden deltas.
double flops_per_epoch(const Workload& w);

// Seconds per epoch of training runs of `epochs` epochs each, repeated
// for at least `min_seconds`. With `pairs` above 0 the set is cut to that
// many pairs and the time scaled to the whole set.
double time_run(const Workload& w, int epochs, bool reference, const engine::Options& options,
                double min_seconds = 1.0, int pairs = 0);
// The same runs on the engine: the least of their seconds per epoch (each
// run's compiling and writing back included) instead of their mean.
double best_run(const Workload& w, int epochs, const engine::Options& options, double min_seconds);

// The time of the test error at a progress line as a share of the time of
// an epoch, with the training set as the test set (its rows as a file's),
// and that of its peer, the training error (the same forward pass over the
// same pairs): timed in turn on one engine compiled for training, for at
// least `min_seconds`.
struct HeldOutShare {
  double test_error = 0;
  double training_error = 0;
};
HeldOutShare held_out_share(const Workload& w, double min_seconds);

// GFLOP/s of OpenBLAS sgemm on `threads` threads for the products of one
// epoch of the workload; 0 when the benchmark is built without OpenBLAS.
double sgemm_rate(const Workload& w, int threads, double min_seconds);
// Whether OpenBLAS's sgemm gives the exact result of a product whose
// every step is exact (false when built without OpenBLAS).
bool sgemm_checks();

}  // namespace quorvel::bench
