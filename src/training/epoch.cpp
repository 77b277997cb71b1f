#include "training/epoch.h"

#include <cassert>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "console/console.h"
#include "network/records.h"
#include "training/accuracy.h"
#include "training/formulas.h"

namespace quorvel {

// Arithmetic note: an expression of floats alone is evaluated in single
// precision, one rounding per operation. Where a double constant (1.0,
// 0.05, 0.005, 0.01) takes part, the floats are widened, the expression is
// evaluated in double and rounded once where it is stored.

void present_inputs(const Network& net, const TrainingPair& pair) {
  Node* node = net.first_layer ? net.first_layer->first_node : nullptr;
  for (const VectorValue* v = pair.inputs; node && v; node = node->next, v = v->next) {
    node->activation = v->value;
  }
}

void present_targets(const Network& net, const TrainingPair& pair) {
  Layer* last = last_layer(net);
  Node* node = last ? last->first_node : nullptr;
  for (const VectorValue* v = pair.outputs; node && v; node = node->next, v = v->next) {
    node->delta = v->value;
  }
}

namespace {

// A node's error signal goes into its threshold gradient and, times the
// source activation, into the gradient of each incoming edge.
void accumulate(Node* node) {
  node->threshold_grad = node->threshold_grad + node->delta;
  for (Edge* e = node->in_edges; e; e = e->next_in) {
    e->grad = node->delta * e->source->activation + e->grad;
  }
}

}  // namespace

void backward_pass(const Network& net, const Transfer& tf) {
  Layer* last = last_layer(net);
  if (!last) return;
  // Output layer: the delta holds the target until it is replaced.
  for (Node* node = last->first_node; node; node = node->next) {
    node->delta = (node->delta - node->activation) * transfer_slope(tf, node->activation);
    accumulate(node);
  }
  // Hidden layers, top down; the first layer gets no error signal. The
  // weights are those of the epoch's start: nothing changes them yet.
  for (Layer* layer = last->prev; layer && layer != net.first_layer; layer = layer->prev) {
    for (Node* node = layer->first_node; node; node = node->next) {
      float s = 0.0f;
      for (Edge* e = node->out_edges; e; e = e->next_out) {
        s = e->weight * e->target->delta + s;
      }
      node->delta = s * transfer_slope(tf, node->activation);
      accumulate(node);
    }
  }
}

bool update_weights(const Network& net, const LearningRates& rates) {
  const float eta = rates.eta;
  const float alpha = rates.alpha;
  bool finite = true;
  for (Layer* layer = last_layer(net); layer && layer != net.first_layer; layer = layer->prev) {
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->in_edges; e; e = e->next_in) {
        const float c = formulas::momentum_step(eta, e->grad, e->weight, e->prev_weight, alpha);
        e->prev_change = e->change;
        e->change = c;
        e->prev_weight = e->weight;
        e->weight = e->weight + c;
        finite = finite && std::isfinite(e->weight);
      }
      node->threshold = formulas::updated_threshold(eta, node->threshold_grad, node->threshold);
      finite = finite && std::isfinite(node->threshold);
    }
  }
  return finite;
}

void adapt_learning_rate(const Network& net, LearningRates& rates, float& prev_product_sum) {
  float product_sum = 0.0f;
  for (Layer* layer = last_layer(net); layer && layer != net.first_layer; layer = layer->prev) {
    for (Node* node = layer->first_node; node; node = node->next) {
      node->threshold_grad = 0.0f;
      for (Edge* e = node->in_edges; e; e = e->next_in) {
        e->grad = 0.0f;
        product_sum = formulas::add_change_product(e->change, e->prev_change, product_sum);
      }
    }
  }
  adapt_to_product_sum(product_sum, rates, prev_product_sum);
}

void adapt_to_product_sum(float product_sum, LearningRates& rates, float& prev_product_sum) {
  const double prev = prev_product_sum;
  if (!(static_cast<double>(product_sum) > 0.0)) {
    // The last two steps disagree (or nothing moved): start slowly again.
    rates.eta = 0.01f;
    rates.alpha = 0.0f;
  } else if (prev + prev * 0.05 > static_cast<double>(product_sum) &&
             static_cast<double>(rates.eta) < static_cast<double>(rates.eta_bound) - 0.005) {
    // The steps agree and grew by less than 5 %: speed up.
    rates.eta = rates.eta + rates.eta_rate;
    rates.alpha = static_cast<float>(static_cast<double>(rates.alpha) + 0.01);
  }
  prev_product_sum = product_sum;
}

bool check_convergence(Console& con, float error, float target_error, float& prev_check_error) {
  // 79 columns per unit of error, at most a full line.
  const float columns = 79 * error;
  const int length = columns > 79.0f ? 79 : static_cast<int>(columns);
  con.print_spaces(length);
  con.print(error >= prev_check_error ? ">\n" : "<\n");
  con.flush();
  if (error >= target_error) {
    prev_check_error = error;
    return true;
  }
  return false;
}

float error_measure(const Network& net, const TrainingPair* pairs, const Transfer& tf) {
  float sum = 0.0f;
  Layer* last = last_layer(net);
  if (!last) return 0.0f;
  for (const TrainingPair* pair = pairs; pair; pair = pair->next) {
    present_inputs(net, *pair);
    forward_pass(net, tf);
    Node* node = last->first_node;
    for (const VectorValue* t = pair->outputs; node && t; node = node->next, t = t->next) {
      sum = sum + formulas::squared_error(t->value, node->activation);
    }
  }
  return formulas::half_error(sum);
}

float compiled_error_measure(const Network& net, const TrainingPair* pairs, const Transfer& tf,
                             const engine::Options& options) {
  if (pairs && (options.force || engine::worth_compiling(net, pairs))) {
    try {
      std::unique_ptr<engine::Engine> compiled = engine::Engine::compile_forward(net, pairs, tf, 0, options);
      if (compiled) {
        const float error = compiled->compute_error();
        // Which NaN a sum of two NaNs gives is up to the code the compiler
        // made of the walk: a NaN error is the walk's.
        if (!std::isnan(error)) {
          compiled->write_back_activations();
          return error;
        }
      }
    } catch (const std::bad_alloc&) {
      // Without room for the compiled arrays the walk does it.
    }
  }
  return error_measure(net, pairs, tf);
}

float held_out_error(engine::Engine* compiled, const Network& net, const TrainingPair* pairs, const PairRows* rows,
                     const Transfer& tf, const engine::Options& options, std::vector<float>* room) {
  if (compiled) {
    PairRows made;
    const PairRows* fit = set_rows(pairs, rows, compiled->inputs(), compiled->outputs(), made);
    if (fit && fit->pairs > 0) {
      // The forward pass on the engine's present weights; the sum in the
      // walk's order, pair after pair, node after node.
      std::vector<float> own;
      std::vector<float>& outputs = room ? *room : own;
      compiled->recall(fit->inputs.data(), fit->pairs, outputs);
      float sum = 0.0f;
      const size_t values = static_cast<size_t>(fit->pairs) * static_cast<size_t>(fit->n_out);
      assert(outputs.size() == values && fit->targets.size() == values);
      for (size_t k = 0; k < values; ++k) sum = sum + formulas::squared_error(fit->targets[k], outputs[k]);
      return formulas::half_error(sum);
    }
    // Pairs of other sizes than the layers are paired with the nodes as
    // the walk pairs them: on the records, brought up to date first.
    compiled->write_back();
  }
  engine::Options forward = options;
  forward.pair_rows = rows;
  // A training pair with fewer inputs than the first layer leaves the rest
  // of its nodes as they are: no test value may stay there. Every
  // activation is put back as it was.
  const KeptActivations kept(net);
  return compiled_error_measure(net, pairs, tf, forward);
}

void NetworkSnapshot::take(const Network& net) {
  nodes_.clear();
  edges_.clear();
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      nodes_.insert(nodes_.end(), {node->activation, node->delta, node->threshold, node->threshold_grad});
      for (Edge* e = node->in_edges; e; e = e->next_in) {
        edges_.insert(edges_.end(), {e->weight, e->prev_weight, e->change, e->prev_change, e->grad});
      }
    }
  }
}

void NetworkSnapshot::put_back(const Network& net) const {
  const float* n = nodes_.data();
  const float* d = edges_.data();
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next, n += 4) {
      assert(n + 4 <= nodes_.data() + nodes_.size());
      node->activation = n[0];
      node->delta = n[1];
      node->threshold = n[2];
      node->threshold_grad = n[3];
      for (Edge* e = node->in_edges; e; e = e->next_in, d += 5) {
        assert(d + 5 <= edges_.data() + edges_.size());
        e->weight = d[0];
        e->prev_weight = d[1];
        e->change = d[2];
        e->prev_change = d[3];
        e->grad = d[4];
      }
    }
  }
}

namespace {

// The steps of a run over the linked records.
class RecordSteps {
 public:
  explicit RecordSteps(const EpochSetup& run) : run_(run) {}
  void adapt(float& prev_product_sum) { adapt_learning_rate(run_.net, run_.rates, prev_product_sum); }
  // Presents every pair, then updates once; false when training diverged.
  bool epoch() {
    for (const TrainingPair* pair = run_.pairs; pair; pair = pair->next) {
      present_inputs(run_.net, *pair);
      forward_pass(run_.net, run_.transfer);
      present_targets(run_.net, *pair);
      backward_pass(run_.net, run_.transfer);
    }
    return update_weights(run_.net, run_.rates);
  }
  float error() { return error_measure(run_.net, run_.pairs, run_.transfer); }
  float test_error() {
    return held_out_error(nullptr, run_.net, run_.test_pairs, run_.test_rows, run_.transfer, run_.engine_options);
  }
  void records_up_to_date() {}

 private:
  const EpochSetup& run_;
};

// The same steps on the compiled engine.
class EngineSteps {
 public:
  EngineSteps(const EpochSetup& run, engine::Engine& engine) : run_(run), engine_(engine) {}
  void adapt(float& prev_product_sum) {
    adapt_to_product_sum(engine_.clear_and_product_sum(), run_.rates, prev_product_sum);
  }
  bool epoch() {
    engine_.run_epoch(run_.rates.eta, run_.rates.alpha);
    return !engine_.diverged();
  }
  float error() { return engine_.compute_error(); }
  float test_error() {
    return held_out_error(&engine_, run_.net, run_.test_pairs, run_.test_rows, run_.transfer, run_.engine_options,
                          &test_outputs_);
  }
  void records_up_to_date() { engine_.write_back(); }

 private:
  const EpochSetup& run_;
  engine::Engine& engine_;
  std::vector<float> test_outputs_;  // kept from one progress line to the next
};

// Early stopping: the lowest test error of the run's checks, and the
// network as it was then.
struct BestCheck {
  NetworkSnapshot network;
  LearningRates rates;
  bool kept = false;
  int32_t worse = 0;  // checks since, none of them lower
};

template <class Steps>
RunResult run_epoch_loop(Steps& steps, const EpochSetup& run, int32_t count, bool converge, BestCheck& best) {
  float prev_product_sum = 0.0f;
  float prev_check_error = 100.0f;
  bool go_on = true;
  RunResult result;
  int32_t& i = result.epochs;
  const bool tested = run.test_pairs != nullptr;
  bool stopping = tested && run.stop_after > 0;

  // Whether eta went back to its start value since the last sample.
  bool eta_reset = false;
  auto adapt = [&] {
    const bool at_start = run.rates.eta == 0.01f && run.rates.alpha == 0.0f;
    steps.adapt(prev_product_sum);
    if (!at_start && run.rates.eta == 0.01f && run.rates.alpha == 0.0f) eta_reset = true;
  };

  // Clears the accumulators and judges the changes the last run left; on a
  // network never trained this resets eta and alpha.
  adapt();
  if (!run.net.first_layer || !run.pairs) return result;

  try {
    while (i < count && go_on) {
      // One epoch: every pair presented, then one batch update.
      const bool finite = steps.epoch();
      adapt();
      i = i + 1;
      if (!finite) {
        result.end = RunEnd::diverged;
        return result;
      }

      if (i % 20 == 0) {
        // The test error first: the training error's pass after it leaves
        // the activations as a run without a test set leaves them.
        const float t = tested ? steps.test_error() : 0.0f;
        const float e = steps.error();
        // A diverged error is never drawn or printed.
        if (!std::isfinite(e)) {
          result.end = RunEnd::diverged;
          return result;
        }
        if (run.curve) {
          run.curve->add({run.curve->epochs() + i, e, run.rates.eta, eta_reset, tested, t});
          eta_reset = false;
        }
        if (converge) {
          go_on = check_convergence(run.con, e, run.target_error, prev_check_error);
          if (!go_on) result.end = RunEnd::converged;
        } else if (tested) {
          run.con.printf("%12d   eta: %6.3f  error: %-15.9f  test: %.9f\n", i,
                         static_cast<double>(run.rates.eta), static_cast<double>(e), static_cast<double>(t));
          run.con.flush();
        } else {
          run.con.printf("%12d   eta: %6.3f  error: %-15.9f\n", i,
                         static_cast<double>(run.rates.eta), static_cast<double>(e));
          run.con.flush();
        }
        if (stopping && go_on) {
          // A NaN test error is never lower.
          if (!best.kept || t < result.best_test_error) {
            try {
              steps.records_up_to_date();
              best.network.take(run.net);
              best.rates = run.rates;
              best.kept = true;
              best.worse = 0;
              result.best_epoch = i;
              result.best_error = e;
              result.best_test_error = t;
            } catch (const std::bad_alloc&) {
              best.kept = false;
              stopping = false;
              run.con.print("No room to keep the best network: early stopping is off for this run.\n");
            }
          } else if (++best.worse >= run.stop_after) {
            run.rates = best.rates;
            result.end = RunEnd::stopped;
            return result;
          }
        }
      }

      if (run.interrupt && *run.interrupt && go_on && i < count) {
        result.end = RunEnd::interrupted;
        return result;
      }
    }
  } catch (const std::bad_alloc&) {
    // The epochs done so far stay, as after an interruption.
    result.end = RunEnd::no_memory;
  }
  return result;
}

}  // namespace

RunResult run_epochs(const EpochSetup& run, int32_t count, bool converge) {
  BestCheck best;
  RunResult result;
  // The best network goes back into the records after the last write-back.
  auto put_back_best = [&] {
    if (result.end == RunEnd::stopped) best.network.put_back(run.net);
    return result;
  };
  if (run.compiled) {
    EngineSteps steps(run, *run.compiled);
    result = run_epoch_loop(steps, run, count, converge, best);
    return put_back_best();
  }
  if (!run.reference_only && count > 0 && run.pairs &&
      (run.engine_options.force || engine::worth_compiling(run.net, run.pairs))) {
    std::unique_ptr<engine::Engine> compiled;
    try {
      compiled = engine::Engine::compile(run.net, run.pairs, run.transfer, run.engine_options);
    } catch (const std::bad_alloc&) {
      // Arrays that did not fit after all: the records are walked instead.
    }
    if (compiled) {
      EngineSteps steps(run, *compiled);
      result = run_epoch_loop(steps, run, count, converge, best);
      compiled->write_back();
      return put_back_best();
    }
  }
  RecordSteps steps(run);
  result = run_epoch_loop(steps, run, count, converge, best);
  return put_back_best();
}

}  // namespace quorvel
