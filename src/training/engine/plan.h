// The engine's plan for a number of threads: how many pairs per block, and
// the jobs each parallel phase of an epoch is cut into.
#pragma once

#include <vector>

#include "training/engine/layout.h"

namespace quorvel::engine {

constexpr int kGroupRows = kMR * kTilesPerGroup;  // pairs of one forward/backward step
// Rows [first, last) of layer `layer`'s weights, for the update.
struct RowRange {
  int layer, first, last;
};
// One column tile of a layer's forward panels, or of its hidden-delta
// panels.
struct PanelJob {
  int layer, tile;
  bool hidden;  // the hidden-delta panels instead of the forward ones
};
// Gradient row tiles [tile0, tile1) times column tiles [col0, col1) of a layer.
struct GradJob {
  int layer, tile0, tile1, col0, col1;
};

struct Plan {
  int block = 0;  // pairs per block (the last block may have fewer), a multiple of kGroupRows
  std::vector<RowRange> update_jobs;
  std::vector<GradJob> grad_jobs;
  std::vector<PanelJob> pack_jobs;
};

// Multiply-adds of one epoch: forward pass, gradient and hidden deltas.
double macs_per_epoch(const Layers& layers, int pairs);

// Pairs per block for layers whose activation rows are `row_lengths`
// floats: `block_pairs` when it is set, else as many as fit a share of the
// cache; at least two groups of rows a thread when training, one for the
// forward pass alone; a multiple of kGroupRows, and no more than the
// pairs rounded up to one.
int block_size(const std::vector<int>& row_lengths, int threads, int block_pairs, int pairs, bool training);

// Plans the jobs for `threads` threads and sizes every layer's block
// buffers to the block.
// Without `training`, the buffers of the forward pass alone.
// Gradient jobs start at multiples of `tiles_per_call` row tiles (the most
// the kernels take a call).
Plan make_plan(Layers& layers, int threads, int block_pairs, int pairs, int tiles_per_call, bool training = true);

}  // namespace quorvel::engine
