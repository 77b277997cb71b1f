// Packing for the engine's products: the weights into column panels, and
// rows or columns of a block into the small tiles the kernels read.
#pragma once

#include <cstddef>
#include <vector>

#include "training/engine/plan.h"

namespace quorvel::engine {

// Packs the weights into the panels the forward and hidden-delta products
// read: k runs over the in-list (or out-list) order, columns are nodes.
void pack_weights(Layers& layers, const std::vector<PanelJob>& jobs, ThreadPool* pool);
// One job of it.
void pack_panel(Layers& layers, const PanelJob& job);

// Rows [first, first + count) of the block: C = A_rows(map) x panels, for
// every row tile and every column tile, in groups that share cache; the
// sums start from 0. Only the first `columns` columns of C are needed: a
// last tile computes them rounded up to a multiple of 8. `first` and
// `count` are multiples of kMR; `pack` is scratch space (not used when
// the map takes the columns of A in order or in the reverse order).
void panel_product(const MicroKernels& kernels, const float* a, std::ptrdiff_t lda, const int* map, int K,
                   const float* panels, int tiles, int columns, float* c, std::ptrdiff_t ldc, int first, int count,
                   std::vector<float>& pack);

// Scratch space for packing, one per thread.
std::vector<float>& thread_pack_buffer();

}  // namespace quorvel::engine
