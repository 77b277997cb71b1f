/*
 * Turns the linked network and training pairs into an engine ready for its epochs. compile() is a
 * chain in which each step needs what earlier ones left: the layer sizes give the thread count,
 * the pool then reads the lists, and the plan holds the jobs by which the weights are packed. A
 * step that fails returns null, and the half-built engine is freed with its unique_ptr.
 * write_back() later carries the arrays' values into the records.
 */
#include "training/engine/engine.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "base/memory.h"
#include "base/threads.h"
#include "network/records.h"
#include "training/engine/panels.h"
#include "training/engine/plan.h"
#include "training/engine_footprint.h"

namespace quorvel::engine {

// Defined here, where LayerData and Plan are complete: the header only declares them, and the
// unique_ptr members need the whole types to destroy what they own.
Engine::Engine() = default;
Engine::~Engine() = default;

std::unique_ptr<Engine> Engine::compile(const Network& net, const TrainingPair* pairs,
                                        const Transfer& tf, const Options& options) {
  if (!net.first_layer || !net.first_layer->next || !pairs) return nullptr;
  if (!engine_arrays_fit(net, pairs, options)) return nullptr;  // the records are walked instead
  std::unique_ptr<Engine> e(new Engine());
  e->tf_ = tf;
  e->inv_t_ = 1.0 / static_cast<double>(tf.temperature);

  std::vector<NodeIndex> index;
  if (!read_layers(net, e->layers_, index)) return nullptr;

  // Threads, from the layer sizes and the number of pairs; they already
  // read the lists.
  for (const TrainingPair* p = pairs; p; p = p->next) ++e->pairs_;
  const int threads = options.threads > 0 ? options.threads : default_threads(macs_per_epoch(e->layers_, e->pairs_));
  if (threads > 1) e->pool_ = shared_pool(threads);

  if (!read_lists(e->layers_, index, e->pool_.get())) return nullptr;
  if (!e->take_training_values(pairs, options.pair_rows)) return nullptr;

  e->kernels_ = micro_kernels(options.kernel.value_or(chosen_kernel()));
  e->plan_ = std::make_unique<Plan>(make_plan(e->layers_, threads, options.block_pairs, e->pairs_, e->kernels_.tiles));
  pack_weights(e->layers_, e->plan_->pack_jobs, e->pool_.get());
  e->input_panel_bytes_ = options.input_panel_bytes;
  e->pack_inputs();
  size_t panel_floats = 0;  // per row
  for (size_t k = 0; k < e->layers_.size(); ++k) {
    const LayerData& L = *e->layers_[k];
    // The first layer's rows count only when they are packed again in every epoch, so
    // pack_inputs() has to settle inputs_packed_once_ before this loop.
    if (k + 1 < e->layers_.size() && (k > 0 || !e->inputs_packed_once_)) panel_floats += to_size(L.ld);
    if (k > 0) panel_floats += to_size(round_up(L.n, kMR));
  }
  e->stream_panels_ = threads > 1 && offset(kGroupRows, 1) * panel_floats * sizeof(float) <= 32768;
  return e;
}

bool Engine::take_training_values(const TrainingPair* pairs, const PairRows* rows) {
  const int n_in = layers_.front()->n;
  const int n_out = layers_.back()->n;
  // Rows are read in place only when both widths match the layers; otherwise the lists are copied
  // into vectors the engine owns.
  if (rows && rows->n_in == n_in && rows->n_out == n_out) {
    assert(rows->pairs == pairs_);
    inputs_ = rows->inputs.data();
    targets_ = rows->targets.data();
    return true;
  }
  if (!read_training_set(pairs, n_in, n_out, own_inputs_, own_targets_, pool_.get())) return false;
  inputs_ = own_inputs_.data();
  targets_ = own_targets_.data();
  return true;
}

bool Engine::diverged() const { return nonfinite_; }

void Engine::write_back() {
  assert(training_);
  engine::write_back(layers_, last_valid_, deltas_valid_, pool_.get());
}

}  // namespace quorvel::engine
