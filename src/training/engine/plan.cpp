#include "training/engine/plan.h"

#include <algorithm>

#include "network/records.h"
#include "training/engine/engine.h"

namespace quorvel::engine {

bool worth_compiling(const Network& net, const TrainingPair* pairs) {
  constexpr long kWork = 4096;  // edges times pairs
  long count = 0;
  for (const TrainingPair* p = pairs; p && count < kWork; p = p->next) ++count;
  return count > 0 && has_edges(net, (kWork + count - 1) / count);
}

bool has_edges(const Network& net, long edges) {
  long seen = 0;
  for (Layer* l = net.first_layer; l; l = l->next)
    for (Node* n = l->first_node; n; n = n->next)
      for (Edge* e = n->in_edges; e; e = e->next_in)
        if (++seen >= edges) return true;
  return edges <= 0;
}

double macs_per_epoch(const Layers& layers, int pairs) {
  double macs = 0;
  for (size_t k = 1; k < layers.size(); ++k) {
    const double n = layers[k]->n;
    macs += 2.0 * n * layers[k - 1]->n;
    if (k + 1 < layers.size()) macs += n * layers[k + 1]->n;
  }
  return macs * pairs;
}

namespace {

constexpr long kSmallEdges = 65536;  // networks of fewer edges have short gradient jobs

void size_block_buffers(Layers& layers, int block, bool training) {
  const size_t layer_total = layers.size();
  for (size_t k = 0; k < layer_total; ++k) {
    LayerData& L = *layers[k];
    const size_t rows = offset(block, L.ld);
    if (!training) {
      // The forward pass alone reads nothing of these before it writes it:
      // the packing fills every panel, each row is made before the layer
      // above reads it (rows past a block's last pair and columns past a
      // layer's last node only ever make more such rows and columns, which
      // nothing reads), so they are left unset.
      L.act.resize(rows);
      L.last_act.assign(to_size(L.n), 0.0f);
      if (k > 0) L.fwd_panels.resize(offset(L.tiles(), L.prev_n) * kNR);
      continue;
    }
    L.act.assign(rows, 0.0f);
    if (k > 0) {
      L.delta.assign(rows, 0.0f);
      L.delta_panels.assign(offset(block, round_up(L.n, kMR)), 0.0f);
    }
    if (k + 1 < layer_total) L.grad_panels.assign(rows, 0.0f);
    L.last_act.assign(to_size(L.n), 0.0f);
    L.last_delta.assign(to_size(L.n), 0.0f);
    if (k > 0) L.fwd_panels.assign(offset(L.tiles(), L.prev_n) * kNR, 0.0f);
    if (k > 0 && k + 1 < layer_total) {
      L.hid_panels.assign(offset(L.tiles(), layers[k + 1]->n) * kNR, 0.0f);
    }
  }
}

}  // namespace

int block_size(const std::vector<int>& row_lengths, int threads, int block_pairs, int pairs, bool training) {
  assert(threads >= 1 && pairs >= 1);
  if (block_pairs <= 0) {
    // As many pairs as keep the block's rows (activations, deltas and both
    // their panels, 4 floats a column) within a share of the cache, up to
    // the whole set: fewer phases, each with more to share.
    //
    // When training, where every layer's gradient sums and forward panels
    // fit a level-2 cache of 1 MB, the rows are kept within it too, from
    // the forward pass to the gradients, in blocks of two groups or more
    // (256-512-256-10 on one CPU: 1.06 to 1.28 times as fast as blocks of
    // 270). Larger layers take blocks of 512 pairs or more, which read and
    // write their gradient sums, and fetch their panels, from the shared
    // cache fewer times an epoch (784-1024-10 on one CPU ran at 0.87 to
    // 0.95 in blocks of 108; 1.02 to 1.07 times as fast in blocks of 540 as
    // of 270, and slower again in blocks of 1080 or all 2000 pairs). The
    // forward pass alone, which has no sums, takes 256 or more.
    constexpr size_t kLevel2 = size_t{1} << 20;
    constexpr int kLargeLayersLeast = 512;
    constexpr int kForwardLeast = 256;
    bool weights_fit = true;
    for (size_t k = 1; k < row_lengths.size(); ++k) {
      const size_t sums_and_panel = 2 * offset(row_lengths[k], row_lengths[k - 1]) * sizeof(float);
      weights_fit = weights_fit && sums_and_panel <= kLevel2;
    }
    const bool small = training && weights_fit;
    const size_t bytes = small ? kLevel2 : 2 * kLevel2;
    const int least = small ? 2 * kGroupRows : training ? kLargeLayersLeast : kForwardLeast;
    size_t floats_per_pair = 0;
    for (int ld : row_lengths) floats_per_pair += 4 * to_size(ld);
    const size_t fit = bytes / std::max<size_t>(1, floats_per_pair * sizeof(float));
    block_pairs = std::max(least, static_cast<int>(std::min(fit, to_size(pairs))));
  }
  // A block gives every thread two groups of rows when training, one for
  // the forward pass alone (which has no gradient phase to balance), so
  // that the block buffers stay small.
  const int groups_per_thread = training ? 2 : 1;
  const int block = round_up(std::max(block_pairs, threads * groups_per_thread * kGroupRows), kGroupRows);
  return std::min(block, round_up(pairs, kGroupRows));
}

Plan make_plan(Layers& layers, int threads, int block_pairs, int pairs, int tiles_per_call, bool training) {
  assert(tiles_per_call >= 1 && kTilesPerGroup % tiles_per_call == 0);
  Plan plan;
  std::vector<int> row_lengths;
  for (const auto& L : layers) row_lengths.push_back(L->ld);
  plan.block = block_size(row_lengths, threads, block_pairs, pairs, training);
  assert(plan.block > 0 && plan.block % kGroupRows == 0);
  size_block_buffers(layers, plan.block, training);

  const int layer_total = static_cast<int>(layers.size());
  for (int k = 1; k < layer_total; ++k) {
    const LayerData& L = *layers[to_size(k)];
    // About 64k edges per job, and a job for every thread where the rows allow.
    const int rows = std::max(1, std::min(65536 / std::max(1, L.prev_n), (L.n + threads - 1) / threads));
    for (int j = 0; j < L.n; j += rows) plan.update_jobs.push_back({k, j, std::min(L.n, j + rows)});
    for (int t = 0; t < L.tiles(); ++t) {
      plan.pack_jobs.push_back({k, t, false});
      if (k + 1 < layer_total) plan.pack_jobs.push_back({k, t, true});
    }
  }
  // Gradient jobs: groups of row tiles that share each column panel while
  // it is in cache, times column ranges, two or more jobs per thread
  // where the columns allow. Where they do not (small networks), smaller
  // groups, until every thread has two jobs, or four on networks whose
  // jobs are short, so that a thread that finishes early finds some left
  // to take from the others.
  auto grad_jobs = [&](int group_tiles, std::vector<GradJob>* jobs) {
    int count = 0;
    for (int k = 1; k < layer_total; ++k) {
      const LayerData& L = *layers[to_size(k)];
      const int row_tiles = (L.n + kMR - 1) / kMR;
      const int col_tiles = L.prev_ld / kNR;
      const int groups = (row_tiles + group_tiles - 1) / group_tiles;
      const int col_split = std::max(1, std::min(col_tiles, (2 * threads + groups - 1) / groups));
      // Groups start at multiples of the tiles a call takes, so that the
      // kernels are not left fewer in every group.
      auto group_start = [&](int g) {
        return std::min(row_tiles, round_up(row_tiles * g / groups, tiles_per_call));
      };
      for (int g = 0; g < groups; ++g) {
        if (group_start(g) == group_start(g + 1)) continue;
        for (int c = 0; c < col_split; ++c, ++count) {
          if (jobs) {
            jobs->push_back({k, group_start(g), group_start(g + 1),
                             c * col_tiles / col_split, (c + 1) * col_tiles / col_split});
          }
        }
      }
    }
    return count;
  };
  int group_tiles = kTilesPerGroup;
  long edges = 0;
  for (int k = 1; k < layer_total; ++k) edges += static_cast<long>(layers[to_size(k)]->n) * layers[to_size(k)]->prev_n;
  const int wanted = (edges < kSmallEdges ? 4 : 2) * threads;
  while (group_tiles > 1 && grad_jobs(group_tiles, nullptr) < wanted) --group_tiles;
  grad_jobs(group_tiles, &plan.grad_jobs);
  return plan;
}

}  // namespace quorvel::engine
