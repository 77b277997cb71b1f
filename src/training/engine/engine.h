// The training engine: the network compiled into compact arrays, trained
// epoch by epoch with blocked matrix products, giving exactly the numbers
// of the walk over the linked records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "network/forward.h"
#include "training/engine/kernels.h"
#include "training/engine/thread_pool.h"

namespace quorvel {
class Network;
struct TrainingPair;
struct Edge;
struct Node;
}  // namespace quorvel

namespace quorvel::engine {

struct Options {
  int threads = 0;           // 0: choose from the work and the machine
  bool force = false;        // use the engine even where the record walk is faster
  bool allow_vector = true;  // false: the baseline kernel only
  int block_pairs = 256;     // training pairs per block
};

class NodeIndex;

class Engine {
 public:
  // Compiles the network and training set; returns null when the layout is
  // not one the engine handles (the caller then walks the records).
  static std::unique_ptr<Engine> compile(const Network& net, const TrainingPair* pairs,
                                         const Transfer& tf, const Options& options = {});
  ~Engine();

  // Sum over all edges (last layer down, nodes and in-edges in list order)
  // of change x previous change; clears the epoch's accumulators.
  float clear_and_product_sum();
  // Presents every pair (forward and backward pass), then updates all
  // weights and thresholds once.
  void run_epoch(float eta, float alpha);
  // The error measure over the training set with the present weights.
  float compute_error();
  // True when a weight or threshold is no longer finite.
  bool diverged() const;
  // Writes every field back into the records.
  void write_back();

 private:
  struct LayerData;
  Engine() = default;

  void present_rows(int first, int r0, int rows, int count, bool backward);
  void present_block(int first, int count, bool backward);
  void accumulate_gradients(int count);
  void update(float eta, float alpha);
  void pack_weights();
  void parallel(int units, TaskRef body);
  void parallel_range(int count, TaskRef body);
  bool read_in_list(LayerData& L, const NodeIndex& below, int j);
  static bool read_out_list(LayerData& L, const LayerData& U, const NodeIndex& above, int i);

  Transfer tf_{};
  double inv_t_ = 1.0;
  MicroKernels kernels_{};
  bool vector_ = false;
  std::unique_ptr<ThreadPool> pool_;
  int pairs_ = 0;
  int block_ = 256;
  std::vector<std::unique_ptr<LayerData>> layers_;
  std::vector<float> inputs_;   // all training inputs, pair-major
  std::vector<float> targets_;  // all training targets, pair-major
  struct RowRange {
    int layer, first, last;
  };
  struct PanelJob {
    int layer, tile;
    bool hidden;  // the hidden-delta panels instead of the forward ones
  };
  struct GradJob {
    int layer, tile0, tile1, col0, col1;
  };
  std::vector<RowRange> update_jobs_;
  std::vector<GradJob> grad_jobs_;
  std::vector<PanelJob> pack_jobs_;
  bool nonfinite_ = false;      // the last update made a value infinite or NaN
  bool last_valid_ = false;     // the last pair's values are in last_act
  bool deltas_valid_ = false;
};

// Whether the engine is faster than the record walk for this network and
// training set: on very small ones the walk costs less than the set-up.
bool worth_compiling(const Network& net, const TrainingPair* pairs);

// Chooses the number of threads for a network of `macs` multiply-adds per pair.
int choose_threads(double macs_per_epoch);

}  // namespace quorvel::engine
