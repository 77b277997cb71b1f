/*
 * Adds the annealing matrices to a network, either by walking its records or through a compiled
 * engine. Two lookup functions decide which matrix entry, if any, belongs to an edge or a
 * threshold, and both ways share them, so they cover the same weights. CompiledAnnealing owns the
 * engine and falls back to the records when it has none. Its flag records_stale_ says that the
 * engine's arrays may be ahead of the records, and write_back() must run before the records are
 * read.
 */
#include "lpci/annealing_changes.h"

#include <cmath>
#include <new>
#include <vector>

#include "network/records.h"
#include "training/epoch.h"

namespace quorvel {

namespace {

// The entry for an edge from `source` to `target`, or null when it has none.
bool edge_entry(const AnnealingMatrices& a, const Node& source, const Node& target, float& change) {
  // The matrix index is the source's layer: an edge into layer 3 reads matrix 2, and one that
  // skips a layer has no entry. On false, `change` is left unset, so callers must test the result
  // before using it.
  const int t = target.layer;
  if (source.layer != t - 1 || source.number < 1 || source.number > a.size(t - 1) || target.number < 1 ||
      target.number > a.size(t)) {
    return false;
  }
  change = a.at(t - 1, target.number, source.number);
  return true;
}

// The entry for the threshold of `node` in layer `layer_number`.
bool threshold_entry(const AnnealingMatrices& a, int layer_number, const Node& node, float& change) {
  // Column 0 of the matrix below the layer holds its thresholds, so layer 1, with no matrix below
  // it, is turned away. The range test also keeps at() within its asserted bounds.
  if (layer_number == 1 || node.number < 1 || node.number > a.size(layer_number)) return false;
  change = a.at(layer_number - 1, node.number, 0);
  return true;
}

// The annealing matrices' entries as changes to the compiled network.
class MatrixChanges : public engine::Engine::Changes {
 public:
  explicit MatrixChanges(const AnnealingMatrices& a) : a_(a) {}
  bool edge(const Node& source, const Node& target, float& change) const override {
    return edge_entry(a_, source, target, change);
  }
  bool threshold(int layer_number, const Node& node, float& change) const override {
    return threshold_entry(a_, layer_number, node, change);
  }

 private:
  // Held by reference: the matrices must outlive this object.
  const AnnealingMatrices& a_;
};

}  // namespace

void apply_annealing_changes(const Network& net, const AnnealingMatrices& a) {
  Layer* last = last_layer(net);
  for (Layer* layer = net.first_layer; layer && layer != last; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->out_edges; e; e = e->next_out) {
        // The history is cleared for edges without an entry too; only the weight change depends on
        // the lookup.
        e->prev_weight = 0.0f;
        e->change = 0.0f;
        e->prev_change = 0.0f;
        e->grad = 0.0f;
        float change;
        if (edge_entry(a, *e->source, *e->target, change)) e->weight = e->weight + change;
      }
    }
  }
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      node->delta = 0.0f;
      node->threshold_grad = 0.0f;
      node->activation = 0.0f;
      float change;
      if (threshold_entry(a, layer->number, *node, change)) node->threshold = node->threshold + change;
    }
  }
}

CompiledAnnealing::CompiledAnnealing(Network& net, const TrainingPair* pairs, const Transfer& tf, bool compile,
                                     const engine::Options& options)
    : net_(net), pairs_(pairs), tf_(tf), options_(options) {
  // Returning here leaves engine_ null, which sends the other methods to the records. The force
  // option skips the question of whether compiling pays.
  if (!compile || !pairs || !(options.force || engine::worth_compiling(net, pairs))) return;
  // The constructor's parameter hides the method of the same name, hence this->.
  this->compile();
}

void CompiledAnnealing::compile() {
  try {
    engine_ = engine::Engine::compile(net_, pairs_, tf_, options_);
    if (engine_ && !engine_->first_out_lists_match()) engine_.reset();
  } catch (const std::bad_alloc&) {
    // Without room for the compiled arrays the records are walked.
    engine_.reset();
  }
}

void CompiledAnnealing::records_changed() {
  // The records are now the newer side, so nothing may count as waiting to be written back. The
  // old engine is freed before the new one is built, so the two are not held at once.
  records_stale_ = false;
  if (!engine_) return;
  engine_.reset();
  compile();
}

float CompiledAnnealing::held_out_error(const TrainingPair* pairs, const PairRows* rows) {
  // Only the thread count is carried over: the pair rows in options_ go with the training pairs,
  // not with the set passed in.
  engine::Options forward;
  forward.threads = options_.threads;
  return quorvel::held_out_error(engine_.get(), net_, pairs, rows, tf_, forward);
}

// The destructor's body runs before engine_ is destroyed, so the arrays can still be written; the
// network must outlive this object.
CompiledAnnealing::~CompiledAnnealing() { write_back(); }

engine::Engine* CompiledAnnealing::engine() {
  // What the caller does with the pointer is not seen here, so handing it out already marks the
  // records as out of date.
  if (engine_) records_stale_ = true;
  return engine_.get();
}

void CompiledAnnealing::write_back() {
  if (!engine_ || !records_stale_) return;
  engine_->write_back();
  records_stale_ = false;
}

float CompiledAnnealing::error_measure() {
  if (!engine_) {
    engine::Options forward;
    forward.pair_rows = options_.pair_rows;
    return compiled_error_measure(net_, pairs_, tf_, forward);
  }
  float error = engine_->compute_error();
  // Set so that write_back() does not return early. The write must also come before the NaN case,
  // where the walk reads the records.
  records_stale_ = true;
  write_back();
  // Which NaN a sum of two NaNs gives is up to the code the compiler made
  // of the walk: a NaN error is the walk's.
  if (std::isnan(error)) error = quorvel::error_measure(net_, pairs_, tf_);
  return error;
}

void CompiledAnnealing::apply(const AnnealingMatrices& a) {
  if (!engine_) {
    apply_annealing_changes(net_, a);
    return;
  }
  // The temporary MatrixChanges lives until this call returns.
  records_stale_ = true;
  engine_->apply_changes(MatrixChanges(a));
}

}  // namespace quorvel
