#include "training/engine/panels.h"

#include <algorithm>

namespace quorvel::engine {

void pack_weights(Layers& layers, const std::vector<PanelJob>& jobs, ThreadPool* pool) {
  parallel_for(pool, static_cast<int>(jobs.size()), [&](int u) { pack_panel(layers, jobs[to_size(u)]); });
}

void pack_panel(Layers& layers, const PanelJob& job) {
  {
    LayerData& L = *layers[to_size(job.layer)];
    const int t = job.tile;
    assert(t >= 0 && t < L.tiles());
    if (!job.hidden) {
      // The tile's weight rows, read across: position kk of the panel
      // takes each node's weight from source src[kk]. Columns past the
      // last node are zeros.
      float* out = L.fwd_panels.data() + offset(t, L.prev_n) * kNR;
      const int real = std::min(kNR, L.n - t * kNR);
      assert(real > 0);
      const float* rows[kNR];
      for (int col = 0; col < real; ++col) rows[col] = L.weight.data() + L.edge_row(t * kNR + col);
      for (int kk = 0; kk < L.prev_n; ++kk, out += kNR) {
        const size_t i = to_size(L.src[to_size(kk)]);
        if (real == kNR) {
          for (int col = 0; col < kNR; ++col) out[col] = rows[col][i];
        } else {
          for (int col = 0; col < real; ++col) out[col] = rows[col][i];
          for (int col = real; col < kNR; ++col) out[col] = 0.0f;
        }
      }
      return;
    }
    const LayerData& U = *layers[to_size(job.layer + 1)];
    float* out = L.hid_panels.data() + offset(t, U.n) * kNR;
    for (int m = 0; m < U.n; ++m) {
      const float* row = U.weight.data() + U.edge_row(L.tgt[to_size(m)]);
      for (int col = 0; col < kNR; ++col) {
        const int i = t * kNR + col;
        *out++ = i < L.n ? row[i] : 0.0f;
      }
    }
  }
}

namespace {

// rows [r0, r0 + kMR) of `a` (row stride lda) at columns map[k], packed [k][kMR].
void pack_rows(const float* a, std::ptrdiff_t lda, int r0, const int* map, int K, float* out) {
  const float* rows[kMR];
  for (int r = 0; r < kMR; ++r) rows[r] = a + (r0 + r) * lda;
  for (int k = 0; k < K; ++k) {
    const int col = map[k];
    for (int r = 0; r < kMR; ++r) *out++ = rows[r][col];
  }
}

}  // namespace

void panel_product(const MicroKernels& kernels, const float* a, std::ptrdiff_t lda, const int* map, int K,
                   const float* panels, int tiles, int columns, float* c, std::ptrdiff_t ldc, int first, int count,
                   std::vector<float>& pack) {
  assert(first % kMR == 0 && count % kMR == 0 && ldc % kNR == 0 && K > 0 && columns <= tiles * kNR);
  const int row_tiles = count / kMR;
  // Columns of A taken in order, or in the reverse order (a list that
  // grew at its head), are read where they are, without packing.
  bool forward = true, backward = true;
  for (int k = 0; k < K && (forward || backward); ++k) {
    forward = forward && map[k] == k;
    backward = backward && map[k] == K - 1 - k;
  }
  const bool in_order = forward || backward;
  const std::ptrdiff_t a_step = forward ? 1 : -1;
  const size_t tile_size = offset(K, kMR);
  if (!in_order) pack.resize(tile_size * kTilesPerGroup);
  for (int g0 = 0; g0 < row_tiles; g0 += kTilesPerGroup) {
    const int g1 = std::min(row_tiles, g0 + kTilesPerGroup);
    if (!in_order) {
      for (int rt = g0; rt < g1; ++rt) {
        pack_rows(a, lda, first + rt * kMR, map, K, pack.data() + to_size(rt - g0) * tile_size);
      }
    }
    // Each column tile over the group's row tiles, the whole k range in one
    // call: the panel streams from the level-2 cache at the kernel's rate,
    // and a call that starts from 0 and stores once costs less than sums
    // stored and read back between slices of k (measured: 8 to 25 % more
    // on the products of the benchmark networks).
    // Each call reads its rows where they are, or packed.
    for_each_call(kernels, true, g0, g1, 0, tiles, columns, [&](MicroKernel kernel, int rt, int, int t, int) {
      const float* panel = panels + offset(t, K) * kNR;
      float* out = c + (first + rt * kMR) * ldc + t * kNR;
      if (in_order) {
        const int column = forward ? 0 : K - 1;  // of a(r, 0)
        kernel(K, a + (first + rt * kMR) * lda + column, lda, a_step, kMR * lda, panel, out, ldc);
      } else {
        kernel(K, pack.data() + to_size(rt - g0) * tile_size, 1, kMR, static_cast<std::ptrdiff_t>(tile_size), panel,
               out, ldc);
      }
    });
  }
}

std::vector<float>& thread_pack_buffer() {
  thread_local std::vector<float> buffer;
  return buffer;
}

}  // namespace quorvel::engine
