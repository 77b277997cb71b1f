// The training engine: the network compiled into compact arrays, trained
// epoch by epoch with blocked matrix products, giving exactly the numbers
// of the walk over the linked records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/thread_pool.h"
#include "network/forward.h"
#include "training/engine/buffer.h"
#include "training/engine/kernels.h"

namespace quorvel {
struct PairRows;
class Network;
struct Node;
struct TrainingPair;
}  // namespace quorvel

namespace quorvel::engine {

// The engine's own layout of the network (layout.h, plan.h).
struct LayerData;
struct Plan;

// Training inputs of up to this size are packed once for the first
// layer's gradient products, not again in every epoch: a copy of the
// inputs for the time of the run, which saves copying and packing every
// input row in every epoch (3 to 4 % of an epoch of 784-1024-10 on one
// CPU).
constexpr size_t kInputPanelBytes = size_t{16} << 20;

struct Options {
  int threads = 0;           // 0: choose from the work, the CPUs allowed and QUORVEL_THREADS
  bool force = false;        // use the engine even where the record walk is faster
  std::optional<Kernel> kernel;  // unset: chosen_kernel(); one this processor runs
  int block_pairs = 0;       // training pairs per block at least; 0: as block_size() fits them to the cache
  size_t input_panel_bytes = kInputPanelBytes;  // inputs packed once up to this size
  // The training set's values in rows, when the set keeps them (they must
  // be those of the pairs compiled, and outlive the engine): read in place
  // of a copy of the lists.
  const PairRows* pair_rows = nullptr;
};

class Engine {
 public:
  // Compiles the network and training set; returns null when the layout is
  // not one the engine handles (the caller then walks the records).
  static std::unique_ptr<Engine> compile(const Network& net, const TrainingPair* pairs,
                                         const Transfer& tf, const Options& options = {});
  // Compiles the network for the forward pass alone: the error measure
  // over `pairs` (which may be null) and recall of other vectors, about
  // `vectors` of them at a time. Null as compile() gives it.
  static std::unique_ptr<Engine> compile_forward(const Network& net, const TrainingPair* pairs,
                                                 const Transfer& tf, int vectors, const Options& options = {});
  ~Engine();

  // Sum over all edges (last layer down, nodes and in-edges in list order)
  // of change x previous change; clears the epoch's accumulators.
  float clear_and_product_sum();
  // Presents every pair (forward and backward pass), then updates all
  // weights and thresholds once. The accumulators are cleared then too,
  // and the products kept: clear_and_product_sum must follow (as it does
  // after every epoch), which then has only the sum to make.
  void run_epoch(float eta, float alpha);
  // The error measure over the training set with the present weights.
  float compute_error();
  // True when a weight or threshold is no longer finite.
  bool diverged() const;
  // Writes every field back into the records (an engine compiled for
  // training only).
  void write_back();

  // Recall: `count` vectors of inputs() values each, one after the other
  // in `in`, through the forward pass; `out` gets outputs() values for each.
  // The last vector's activations become those write_back_activations()
  // writes.
  void recall(const float* in, int count, std::vector<float>& out);
  int inputs() const;
  int outputs() const;
  // Writes the activations of the last pair or vector presented, when there
  // is one, into the node records of every layer; nothing else.
  void write_back_activations();

  // Changes to the weights and thresholds between epochs (an annealing
  // step's), named by the records' nodes.
  class Changes {
   public:
    virtual ~Changes() = default;
    // The change to the weight of the edge from `source` into `target`;
    // false when that edge has none.
    virtual bool edge(const Node& source, const Node& target, float& change) const = 0;
    // The change to the threshold of `node`, of the layer numbered
    // `layer_number`; false when it has none.
    virtual bool threshold(int layer_number, const Node& node, float& change) const = 0;
  };
  // Adds the changes to the compiled weights and thresholds (an engine
  // compiled for training only), after clearing every edge's previous
  // weight, change, previous change and gradient, every threshold sum and
  // the last activations and deltas (as they are then written back). The
  // first layer's nodes, compiled only for their activations, have their
  // delta and threshold sum cleared and their threshold changed in their
  // records.
  void apply_changes(const Changes& changes);
  // True when every out-list of the first layer holds just the edges of
  // the second layer's in-lists from that node, in any order (the order
  // does not matter to the changes). Checked on the engine's threads.
  bool first_out_lists_match() const;

 private:
  Engine();

  // Clears the training history, as apply_changes does first.
  void clear_history();
  // Packs the weights again after they were changed outside an epoch.
  void weights_changed();

  // The phases of an epoch.
  void present_rows(int first, int r0, int rows, int count, bool backward);
  void present_block(int first, int count, bool backward);
  void accumulate_gradients(int first, int count);
  // Packs the training inputs for the first layer's gradient products once
  // for all epochs, when they take no more than input_panel_bytes_.
  void pack_inputs();
  void update(float eta, float alpha);
  // On one thread: the update and ordered_product_sum() in one pass.
  float update_and_product_sum(float eta, float alpha);
  float ordered_product_sum() const;
  // Points inputs_/targets_ at the training values: the set's rows when
  // they fit the layers, else a copy of the lists. False when a pair has
  // too few values.
  bool take_training_values(const TrainingPair* pairs, const PairRows* rows);

  Transfer tf_{};
  double inv_t_ = 1.0;
  MicroKernels kernels_{};
  std::shared_ptr<ThreadPool> pool_;
  int pairs_ = 0;
  std::vector<std::unique_ptr<LayerData>> layers_;
  std::unique_ptr<Plan> plan_;
  const float* inputs_ = nullptr;   // all training inputs, pair-major
  const float* targets_ = nullptr;  // all training targets, pair-major
  std::vector<float> own_inputs_, own_targets_;  // the copy they point at, when not the set's rows
  // The inputs as the first layer's gradient reads them, block by block,
  // when they are packed once for all epochs (inputs_packed_once_).
  Buffer input_panels_;
  bool inputs_packed_once_ = false;
  size_t input_panel_bytes_ = kInputPanelBytes;
  // Whether the panels the gradient products read are written past the
  // caches: on more than one thread (where other threads read most of
  // them), for small layers, whose panels are read soon and from cache
  // otherwise.
  bool stream_panels_ = false;
  bool nonfinite_ = false;      // the last update made a value infinite or NaN
  bool last_valid_ = false;     // the last pair's values are in last_act
  bool deltas_valid_ = false;
  bool products_ready_ = false;  // the last epoch cleared the sums and left product_sum_
  // On one thread: the pairs of this epoch whose deltas are in the
  // threshold sums, [0, thresholds_from_).
  int thresholds_from_ = 0;
  float product_sum_ = 0.0f;
  std::vector<float> row_products_;  // on one thread: a row's products of changes
  bool training_ = true;  // compiled with every field, not for the forward pass alone
};

// Whether the engine is faster than the record walk for this network and
// training set: on very small ones the walk costs less than the set-up.
bool worth_compiling(const Network& net, const TrainingPair* pairs);
// Whether the network has at least `edges` edges; only as many as the
// answer needs are walked.
bool has_edges(const Network& net, long edges);

}  // namespace quorvel::engine
