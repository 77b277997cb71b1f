#include "lpci/annealing_changes.h"

#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "network/records.h"
#include "training/engine/layout.h"
#include "training/epoch.h"

namespace quorvel {

namespace {

// The entry for an edge from `source` to `target`, or null when it has none.
bool edge_entry(const AnnealingMatrices& a, const Node& source, const Node& target, float& change) {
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
  if (layer_number == 1 || node.number < 1 || node.number > a.size(layer_number)) return false;
  change = a.at(layer_number - 1, node.number, 0);
  return true;
}

// True when every out-list of the first layer holds just the edges of the
// second layer's in-lists from that node, in any order. The lists are
// checked on the engine's threads.
bool first_out_lists_match(const engine::Layers& layers, ThreadPool* pool) {
  if (layers.size() < 2) return false;
  const engine::LayerData& P = *layers[0];
  const engine::LayerData& U = *layers[1];
  engine::NodeIndex above(U.nodes.size());
  for (int t = 0; t < U.n; ++t) above.insert(U.nodes[engine::to_size(t)], t);
  std::atomic<bool> match{true};
  parallel_range(pool, P.n, [&](int i) {
    if (!match.load(std::memory_order_relaxed)) return;
    int count = 0;
    for (Edge* e = P.nodes[engine::to_size(i)]->out_edges; e; e = e->next_out, ++count) {
      const int t = count < U.n ? above.find(e->target) : -1;
      if (t < 0 || U.edges[engine::offset(t, U.prev_n) + engine::to_size(i)] != e) {
        match.store(false, std::memory_order_relaxed);
        return;
      }
    }
    if (count != U.n) match.store(false, std::memory_order_relaxed);
  });
  return match.load();
}

}  // namespace

void apply_annealing_changes(const Network& net, const AnnealingMatrices& a) {
  Layer* last = last_layer(net);
  for (Layer* layer = net.first_layer; layer && layer != last; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->out_edges; e; e = e->next_out) {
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
  if (!compile || !pairs || !(options.force || engine::worth_compiling(net, pairs))) return;
  this->compile();
}

void CompiledAnnealing::compile() {
  try {
    engine_ = engine::Engine::compile(net_, pairs_, tf_, options_);
    if (engine_ && !first_out_lists_match(engine_->layers(), engine_->pool())) engine_.reset();
  } catch (const std::bad_alloc&) {
    // Without room for the compiled arrays the records are walked.
    engine_.reset();
  }
}

void CompiledAnnealing::records_changed() {
  records_stale_ = false;
  if (!engine_) return;
  engine_.reset();
  compile();
}

float CompiledAnnealing::held_out_error(const TrainingPair* pairs, const PairRows* rows) {
  engine::Options forward;
  forward.threads = options_.threads;
  return quorvel::held_out_error(engine_.get(), net_, pairs, rows, tf_, forward);
}

CompiledAnnealing::~CompiledAnnealing() { write_back(); }

engine::Engine* CompiledAnnealing::engine() {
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
  engine::Engine& e = *engine_;
  records_stale_ = true;
  e.clear_history();
  engine::Layers& layers = e.layers();
  Layer* record = net_.first_layer;
  for (std::size_t k = 0; k < layers.size(); ++k, record = record->next) {
    engine::LayerData& L = *layers[k];
    const int layer_number = record->number;
    if (k == 0) {
      // The first layer's nodes are not compiled beyond their activations.
      for (Node* node : L.nodes) {
        node->delta = 0.0f;
        node->threshold_grad = 0.0f;
        float change;
        if (threshold_entry(a, layer_number, *node, change)) node->threshold = node->threshold + change;
      }
      continue;
    }
    const engine::LayerData& P = *layers[k - 1];
    parallel_range(e.pool(), L.n, [&](int j) {
      const Node& target = *L.nodes[engine::to_size(j)];
      float* w = L.w.data() + L.edge_row(j);
      for (int i = 0; i < P.n; ++i) {
        float change;
        if (edge_entry(a, *P.nodes[engine::to_size(i)], target, change)) w[i] = w[i] + change;
      }
      float change;
      float& th = L.th[engine::to_size(j)];
      if (threshold_entry(a, layer_number, target, change)) th = th + change;
    });
  }
  e.weights_changed();
}

}  // namespace quorvel
