// The annealing changes: the annealing matrices added to the weights and
// thresholds they cover, the training history cleared; on the records or
// on the compiled arrays of an annealing run, which then keeps the network
// compiled from one triple to the next.
#pragma once

#include <memory>

#include "lpci/annealing_matrices.h"
#include "network/forward.h"
#include "training/engine/engine.h"

namespace quorvel {

class Network;
struct PairRows;
struct TrainingPair;

// Adds the annealing matrices to the weights and thresholds they cover and
// clears every edge's and node's training history and activation. Only an
// edge from the layer just below its target, between nodes within the
// recorded sizes, has an entry; the first layer's thresholds have none.
void apply_annealing_changes(const Network& net, const AnnealingMatrices& a);

// An annealing run's network compiled once: trained and changed on the
// compiled arrays, and written back into the records when they are needed
// and when the run ends.
class CompiledAnnealing {
 public:
  // Compiles when the engine is faster than the walk and handles the
  // layout (also the first layer's out-lists must be just the edges of
  // the second layer's in-lists, as the changes walk them).
  // With `compile` false the records are always walked.
  CompiledAnnealing(Network& net, const TrainingPair* pairs, const Transfer& tf, bool compile = true,
                    const engine::Options& options = {});
  ~CompiledAnnealing();
  CompiledAnnealing(const CompiledAnnealing&) = delete;
  CompiledAnnealing& operator=(const CompiledAnnealing&) = delete;

  // The engine to train on, null when the records are walked. The records
  // count as out of date from here until write_back().
  engine::Engine* engine();
  // Writes the compiled arrays back when the records are out of date.
  void write_back();
  // error_measure's value, with the records then up to date and holding
  // the activations error_measure leaves.
  float error_measure();
  // held_out_error's value over another set, on the compiled arrays.
  float held_out_error(const TrainingPair* pairs, const PairRows* rows);
  // The records were changed behind the engine (the best network put back
  // after an early stop): the network is compiled from them again.
  void records_changed();
  // apply_annealing_changes on the compiled arrays, or on the records.
  void apply(const AnnealingMatrices& a);

 private:
  Network& net_;
  const TrainingPair* pairs_;
  Transfer tf_;
  engine::Options options_;
  std::unique_ptr<engine::Engine> engine_;
  void compile();
  bool records_stale_ = false;
};

}  // namespace quorvel
