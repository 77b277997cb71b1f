// The engine compiled for the forward pass alone (the error measure and
// recall of vectors), and the operations on its arrays between epochs.
#include <algorithm>
#include <atomic>

#include "base/threads.h"
#include "network/records.h"
#include "training/engine/engine.h"
#include "training/engine/panels.h"
#include "training/engine/plan.h"

namespace quorvel::engine {

namespace {

// Multiply-adds of the forward pass of `vectors` vectors.
double forward_macs(const Layers& layers, int vectors) {
  // Summed as a double, so that large layers cannot overflow an int: 784-1024-10 gives 784 x 1024
  // + 1024 x 10 = 813056 for one vector.
  double macs = 0;
  for (size_t k = 1; k < layers.size(); ++k) macs += static_cast<double>(layers[k]->n) * layers[k - 1]->n;
  return macs * vectors;
}

}  // namespace

std::unique_ptr<Engine> Engine::compile_forward(const Network& net, const TrainingPair* pairs, const Transfer& tf,
                                                int vectors, const Options& options) {
  if (!net.first_layer || !net.first_layer->next) return nullptr;
  std::unique_ptr<Engine> e(new Engine());
  e->training_ = false;
  e->tf_ = tf;
  e->inv_t_ = 1.0 / static_cast<double>(tf.temperature);

  std::vector<NodeIndex> index;
  if (!read_layers(net, e->layers_, index)) return nullptr;
  for (const TrainingPair* p = pairs; p; p = p->next) ++e->pairs_;
  // With pairs, their number sets the work and `vectors` is ignored; the floor of 1 keeps the
  // thread choice and the plan from seeing zero.
  const int work = std::max(1, pairs ? e->pairs_ : vectors);
  // The thread choice weighs an epoch's work, about three forward passes.
  const int threads =
      options.threads > 0 ? options.threads : default_threads(3.0 * forward_macs(e->layers_, work));
  if (threads > 1) e->pool_ = shared_pool(threads);

  if (!read_lists(e->layers_, index, e->pool_.get(), false)) return nullptr;
  // Without pairs inputs_ stays null until recall() points it at the caller's vectors.
  if (pairs && !e->take_training_values(pairs, options.pair_rows)) return nullptr;

  e->kernels_ = micro_kernels(options.kernel.value_or(chosen_kernel()));
  e->plan_ =
      std::make_unique<Plan>(make_plan(e->layers_, threads, options.block_pairs, work, e->kernels_.tiles, false));
  // read_lists left the weights packed in the forward panels, the only
  // ones read.
  e->plan_->pack_jobs.clear();
  e->plan_->grad_jobs.clear();
  e->plan_->update_jobs.clear();
  return e;
}

int Engine::inputs() const { return layers_.front()->n; }
int Engine::outputs() const { return layers_.back()->n; }

// Goes through the vectors in blocks of plan_->block, the last one shorter: with a block of 64,
// 150 vectors run as 64, 64 and 22. A count of 0 leaves `out` empty and the last activations as
// they were.
void Engine::recall(const float* in, int count, std::vector<float>& out) {
  const LayerData& last = *layers_.back();
  out.resize(offset(count, last.n));
  if (count <= 0) return;
  // The vectors stand in for the training inputs while they are presented.
  const float* training_inputs = inputs_;
  inputs_ = in;
  const int pairs = pairs_;
  pairs_ = count;
  for (int first = 0; first < count; first += plan_->block) {
    const int n = std::min(plan_->block, count - first);
    present_block(first, n, false);
    for (int p = 0; p < n; ++p) {
      // Each block fills last.act from row 0 again, so its results are copied out before the next
      // one. Rows there are last.ld apart, but in `out` they are packed last.n apart.
      const float* a = last.act.data() + offset(p, last.ld);
      std::copy(a, a + last.n, out.data() + offset(first + p, last.n));
    }
  }
  // Put back so that the engine's own training set is in place again for compute_error().
  pairs_ = pairs;
  inputs_ = training_inputs;
}

void Engine::write_back_activations() {
  if (!last_valid_) return;
  for (const auto& layer : layers_) {
    const LayerData& L = *layer;
    for (int j = 0; j < L.n; ++j) L.nodes[to_size(j)]->activation = L.last_act[to_size(j)];
  }
}

// Clears whole rows of prev_ld floats, padding included. Each task touches only the rows of its
// own node, so the threads need no locking.
void Engine::clear_history() {
  assert(training_);
  for (size_t k = 1; k < layers_.size(); ++k) {
    LayerData& L = *layers_[k];
    parallel_range(pool_.get(), L.n, [&](int j) {
      const size_t row = L.edge_row(j);
      const size_t end = row + to_size(L.prev_ld);
      std::fill(L.prev_weight.begin() + row, L.prev_weight.begin() + end, 0.0f);
      std::fill(L.change.begin() + row, L.change.begin() + end, 0.0f);
      std::fill(L.prev_change.begin() + row, L.prev_change.begin() + end, 0.0f);
      std::fill(L.grad.begin() + row, L.grad.begin() + end, 0.0f);
    });
    std::fill(L.threshold_grad.begin(), L.threshold_grad.end(), 0.0f);
  }
  for (const auto& layer : layers_) {
    std::fill(layer->last_act.begin(), layer->last_act.end(), 0.0f);
    std::fill(layer->last_delta.begin(), layer->last_delta.end(), 0.0f);
  }
  // The zeros count as real values from here on: with last_valid_ false, write_back_activations()
  // would return early and leave the old activations in the records.
  last_valid_ = true;
  deltas_valid_ = true;
  // A product sum kept from the last epoch belongs to the changes just cleared.
  products_ready_ = false;
}

// The packed panels are copies of the weights, so a change to L.weight does not reach them until
// this runs.
void Engine::weights_changed() { pack_weights(layers_, plan_->pack_jobs, pool_.get()); }

void Engine::apply_changes(const Changes& changes) {
  clear_history();
  for (size_t k = 0; k < layers_.size(); ++k) {
    LayerData& L = *layers_[k];
    if (k == 0) {
      // The first layer's nodes are not compiled beyond their activations.
      for (Node* node : L.nodes) {
        node->delta = 0.0f;
        node->threshold_grad = 0.0f;
        float change;
        if (changes.threshold(L.number, *node, change)) node->threshold = node->threshold + change;
      }
      continue;
    }
    const LayerData& P = *layers_[k - 1];
    // changes.edge() and changes.threshold() are called here from several threads at once when
    // there is a pool, so an implementation must bear concurrent calls. Each task writes only its
    // own target's weights and threshold.
    parallel_range(pool_.get(), L.n, [&](int j) {
      const Node& target = *L.nodes[to_size(j)];
      float* w = L.weight.data() + L.edge_row(j);
      for (int i = 0; i < P.n; ++i) {
        // Left unset, and read only when edge() returns true.
        float change;
        if (changes.edge(*P.nodes[to_size(i)], target, change)) w[i] = w[i] + change;
      }
      float change;
      float& threshold = L.threshold[to_size(j)];
      if (changes.threshold(L.number, target, change)) threshold = threshold + change;
    });
  }
  weights_changed();
}

// Looks up each out-edge's target among the second layer's nodes and requires the very same edge
// record at that target's place in U.edges. Comparing records rather than end nodes also rejects a
// second edge between the same two nodes.
bool Engine::first_out_lists_match() const {
  if (layers_.size() < 2) return false;
  const LayerData& P = *layers_[0];
  const LayerData& U = *layers_[1];
  NodeIndex above(U.nodes.size());
  for (int t = 0; t < U.n; ++t) above.insert(U.nodes[to_size(t)], t);
  // Relaxed order is enough: the flag only goes from true to false and guards no other data; a
  // late view of it costs some needless checking.
  std::atomic<bool> match{true};
  parallel_range(pool_.get(), P.n, [&](int i) {
    if (!match.load(std::memory_order_relaxed)) return;
    int count = 0;
    for (Edge* e = P.nodes[to_size(i)]->out_edges; e; e = e->next_out, ++count) {
      // Once U.n edges have matched, a further one fails without a lookup, which also ends the
      // walk on a list that loops. With U.n = 3, a fourth edge gets t = -1.
      const int t = count < U.n ? above.find(e->target) : -1;
      if (t < 0 || U.edges[offset(t, U.prev_n) + to_size(i)] != e) {
        match.store(false, std::memory_order_relaxed);
        return;
      }
    }
    // Catches lists that are too short: two matching edges where U.n is 3 pass the loop but fail
    // here.
    if (count != U.n) match.store(false, std::memory_order_relaxed);
  });
  return match.load();
}

}  // namespace quorvel::engine
