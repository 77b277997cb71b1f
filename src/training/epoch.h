// Training runs: batch epochs with momentum and a self-adapting learning
// rate, and the error measure, over the linked records or, where the
// layout allows, on the compiled engine (training/engine).
//
// The walk over the records is the reference. Every step reads and writes
// the node and edge records in list order, single-precision values stored
// after every operation, so that a run can be repeated to the last bit. Each step takes
// what it works on explicitly; nothing here reads the simulator state.
#pragma once

#include <csignal>
#include <cstdint>
#include <vector>

#include "network/forward.h"
#include "training/engine/engine.h"
#include "training/error_curve.h"

namespace quorvel {

class Console;
class Network;
struct PairRows;
struct TrainingPair;

// The learning rate and momentum a run adapts, and the bound and step of
// the learning rate's rise.
struct LearningRates {
  float eta = 0.01f;
  float alpha = 0.9f;
  float eta_bound = 0.7f;
  float eta_rate = 0.01f;
};

// Why a run ended.
enum class RunEnd {
  completed,    // all epochs asked for were run
  converged,    // converge mode: the error fell below the target
  diverged,     // a weight, threshold or the error is no longer finite
  interrupted,  // the interrupt flag was raised during the run
  stopped,      // early stopping: the test error stopped falling; the best network is back
  no_memory,    // an allocation failed: the epochs done so far stay
};

// True when the run stopped for a reason that also stops what was to follow
// it (the rest of a line of commands, an annealing schedule).
inline bool cut_short(RunEnd end) {
  return end == RunEnd::interrupted || end == RunEnd::diverged || end == RunEnd::no_memory;
}

struct RunResult {
  int32_t epochs = 0;  // complete epochs performed
  RunEnd end = RunEnd::completed;
  // After an early stop: the check (epochs of this run) whose test error
  // was the lowest, and both errors there. The network is as it was then.
  int32_t best_epoch = 0;
  float best_error = 0.0f;
  float best_test_error = 0.0f;
};

// Everything one run works on besides its epoch count and mode.
struct EpochSetup {
  Network& net;
  const TrainingPair* pairs;  // the training set; a run without pairs does no epoch
  Transfer transfer;
  LearningRates& rates;  // eta and alpha are adapted in place
  float target_error;    // converge mode stops below this error
  Console& con;          // progress lines and error bars
  // Checked at the end of every epoch; the run stops when it is non-zero.
  // Null: the run cannot be interrupted.
  const volatile std::sig_atomic_t* interrupt = nullptr;
  // The compiled engine trains networks whose layout it handles; the walk
  // over the records trains the rest. Both give the same numbers.
  bool reference_only = false;
  engine::Options engine_options{};
  // When set, gets the error of every 20th epoch, its epochs counted on
  // from the curve's (the caller counts the run's epochs in afterwards).
  ErrorCurve* curve = nullptr;
  // An engine compiled for this network and set by the caller, who writes
  // it back: the run trains on it, neither compiling nor writing back.
  // After an early stop the records hold the best network and the engine
  // does not: the caller compiles again.
  engine::Engine* compiled = nullptr;
  // A held-out test set, or null: its error is taken before the training
  // error at every 20th epoch, shown on the progress line and sampled.
  const TrainingPair* test_pairs = nullptr;
  const PairRows* test_rows = nullptr;  // its values in rows, when it keeps them
  // With a test set and N > 0: the run ends when the test error has not
  // fallen below its lowest at N checks in a row, and the network, eta and
  // alpha are put back as they were at that lowest one.
  int32_t stop_after = 0;
};

// Runs up to `count` epochs (converge mode may stop earlier, at a multiple
// of 20 epochs). Prints a progress line or an error bar every 20 epochs.
// A failed allocation ends the run as an interruption does, after the
// last complete epoch (RunEnd::no_memory).
RunResult run_epochs(const EpochSetup& run, int32_t count, bool converge);

// Writes the pair's input values into the first layer's activations, node
// by node, until either list ends.
void present_inputs(const Network& net, const TrainingPair& pair);
// Writes the pair's target values into the last layer's deltas, likewise.
void present_targets(const Network& net, const TrainingPair& pair);

// Error signals for the pair now presented (activations from the forward
// pass, targets in the output deltas), added to the gradient accumulators.
void backward_pass(const Network& net, const Transfer& tf);

// Applies the accumulated gradients once, with momentum. Returns false when
// a weight or threshold it changed is no longer a finite number.
bool update_weights(const Network& net, const LearningRates& rates);

// Clears the accumulators and adapts eta and alpha to the product of the
// last two weight changes; replaces prev_product_sum with that product.
void adapt_learning_rate(const Network& net, LearningRates& rates, float& prev_product_sum);
// The adaptation rule itself, given the sum of change x previous change.
void adapt_to_product_sum(float product_sum, LearningRates& rates, float& prev_product_sum);

// Draws the error bar of `error` and returns true to go on, false to stop
// because the error is below the target. Replaces prev_check_error when
// going on. The error must be finite.
bool check_convergence(Console& con, float error, float target_error, float& prev_check_error);

// The trainable state of a network's records: every node's activation,
// delta, threshold and threshold sum, every edge's weight, previous weight,
// change, previous change and gradient; kept to be put back.
class NetworkSnapshot {
 public:
  void take(const Network& net);
  // Into the same network, its lists as they were when taken.
  void put_back(const Network& net) const;

 private:
  std::vector<float> nodes_;
  std::vector<float> edges_;
};

// Half the sum of squared output errors over all pairs. Leaves the
// activations of the last pair in the network.
float error_measure(const Network& net, const TrainingPair* pairs, const Transfer& tf);
// The same result, and the same activations left in the network, on the
// compiled forward pass where that is faster than the walk.
float compiled_error_measure(const Network& net, const TrainingPair* pairs, const Transfer& tf,
                             const engine::Options& options = {});
// The error measure over a held-out set, with the same bits as
// compiled_error_measure over it: on `compiled` (an engine of this network
// compiled for training, on another set) when the pairs fit its first and
// last layers, else as compiled_error_measure, on the records (written back
// from `compiled` first), their activations then put back as they were.
// The engine's last activations change: take it before the training error.
// `room`, when given, holds the outputs and is kept for the next call.
float held_out_error(engine::Engine* compiled, const Network& net, const TrainingPair* pairs, const PairRows* rows,
                     const Transfer& tf, const engine::Options& options = {}, std::vector<float>* room = nullptr);

}  // namespace quorvel
