// The phases of an epoch on the engine: the forward and backward pass of a
// block of pairs, the gradient sums, the update; and the error measure and
// the adaptation's product sum.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "training/engine/activation.h"
#include "training/engine/engine.h"
#include "training/engine/panels.h"
#include "training/engine/plan.h"
#include "training/formulas.h"

namespace quorvel::engine {

namespace {

// Copies n floats from src to dst. With `stream`, the whole cache lines of
// dst are written past this thread's caches (non-temporal stores): a line
// that another thread read last is then not fetched back first, which
// costs a store a long wait; the reader takes it from memory.
void copy_floats(float* dst, const float* src, size_t n, bool stream) {
#if defined(__x86_64__) || defined(__i386__)
  if (stream) {
    constexpr size_t kLine = 64 / sizeof(float);
    size_t head = (kLine - (reinterpret_cast<uintptr_t>(dst) / sizeof(float)) % kLine) % kLine;
    if (reinterpret_cast<uintptr_t>(dst) % sizeof(float) != 0 || head > n) head = n;
    std::copy(src, src + head, dst);
    size_t i = head;
    for (; i + kLine <= n; i += kLine) {
      for (size_t v = 0; v < kLine; v += 4) _mm_stream_ps(dst + i + v, _mm_loadu_ps(src + i + v));
    }
    std::copy(src + i, src + n, dst + i);
    return;
  }
#endif
  (void)stream;
  std::copy(src, src + n, dst);
}

// Row r of a layer's activations, as the gradient products read them:
// panels [tile][pair][kNR] of the block. A tile's part is one fixed-size
// copy (a library call per 128 bytes cost 2 to 3 % of an epoch).
void to_grad_panels(LayerData& L, int count, int r, bool stream) {
  const float* a = L.act.data() + offset(r, L.ld);
  float* out = L.grad_panels.data() + offset(r, kNR);
  const size_t stride = offset(count, kNR);
  for (int t = 0; t < L.tiles(); ++t, a += kNR, out += stride) {
    if (stream) {
      copy_floats(out, a, kNR, true);
    } else {
      std::memcpy(out, a, kNR * sizeof(float));
    }
  }
}

// Rows [r0, r0 + rows) of a layer's deltas, likewise: panels [row tile]
// [pair][kMR], with zeros past the last node. The rows are read 16 row
// tiles (48 nodes, three cache lines of a row) at a time, each line once,
// and, `in_place`, each tile's part of the rows written as it goes: the
// chunk's parts (16 x 54 x 3 floats) stay in the level-1 cache meanwhile.
// (Reading one tile of every row at a time read each line five times over,
// and rows 4 KB apart all fall in one set of the level-1 cache; writing
// all the tiles of a row at once spread the writes over more lines than
// that cache holds.) Otherwise, where other threads read the panels, the
// parts are made in a buffer and copied, or streamed, in whole lines.
void to_delta_panels(LayerData& L, int count, int r0, int rows, bool in_place, bool stream) {
  assert(rows <= kGroupRows && !(in_place && stream));
  constexpr int kChunk = 16;
  float part[kChunk][kGroupRows * kMR];
  const size_t stride = offset(count, kMR);
  const int node_tiles = (L.n + kMR - 1) / kMR;
  for (int t0 = 0; t0 < node_tiles; t0 += kChunk) {
    const int t1 = std::min(node_tiles, t0 + kChunk);
    const int j0 = t0 * kMR;
    const int real = std::min(L.n, t1 * kMR) - j0;  // nodes of the chunk
    const int width = (t1 - t0) * kMR;
    const int whole = real / kMR;  // tiles of the chunk with kMR real nodes
    float* out[kChunk];
    for (int t = t0; t < t1; ++t) {
      out[t - t0] = in_place ? L.delta_panels.data() + to_size(t) * stride + offset(r0, kMR) : part[t - t0];
    }
    for (int r = 0; r < rows; ++r) {
      const float* d = L.delta.data() + offset(r0 + r, L.ld) + to_size(j0);
      for (int t = 0; t < whole; ++t) {
        for (int c = 0; c < kMR; ++c) out[t][r * kMR + c] = d[t * kMR + c];
      }
      for (int j = whole * kMR; j < width; ++j) out[j / kMR][r * kMR + j % kMR] = j < real ? d[j] : 0.0f;
    }
    if (in_place) continue;
    for (int t = t0; t < t1; ++t) {
      copy_floats(L.delta_panels.data() + to_size(t) * stride + offset(r0, kMR), part[t - t0], offset(rows, kMR),
                  stream);
    }
  }
}

}  // namespace

// Forward (and, when asked, backward) pass for rows [r0, r0 + rows) of the
// block that starts at pair `first`; only rows below `count` are real.
void Engine::present_rows(int first, int r0, int rows, int count, bool backward) {
  assert(r0 % kMR == 0 && r0 < count && count <= plan_->block);
  const size_t layer_total = layers_.size();
  const int real = std::min(rows, count - r0);
  const int padded = round_up(rows, kMR);
  assert(r0 + padded <= plan_->block);
  std::vector<float>& pack = thread_pack_buffer();
  LayerData& in = *layers_.front();
  // The first product reads the inputs where they are when nothing else
  // needs them in the block: when they are packed once for all epochs, or
  // for the forward pass alone; and when the rows' last tile does not run
  // past the last pair. Otherwise each row is copied into the block and,
  // for the gradient products, packed while it is in the cache, as are the
  // rows of the other layers as soon as they are made.
  const bool pack_in_block = backward && !inputs_packed_once_;
  const bool in_place = !pack_in_block && first + r0 + padded <= pairs_;
  const float* inputs = in_place ? inputs_ + offset(first, in.n) : in.act.data();
  const int inputs_ld = in_place ? in.n : in.ld;
  if (!in_place) {
    for (int r = r0; r < r0 + real; ++r) {
      const float* x = inputs_ + offset(first + r, in.n);
      std::copy(x, x + in.n, in.act.data() + offset(r, in.ld));
      if (pack_in_block) to_grad_panels(in, count, r, stream_panels_);
    }
  }
  for (size_t k = 1; k < layer_total; ++k) {
    LayerData& L = *layers_[k];
    const LayerData& P = *layers_[k - 1];
    float* net = L.act.data();
    panel_product(kernels_, k == 1 ? inputs : P.act.data(), k == 1 ? inputs_ld : P.ld, L.src.data(), L.prev_n,
                  L.fwd_panels.data(), L.tiles(), L.n, net, L.ld, r0, padded, pack);
    const bool below_last = k + 1 < layer_total;
    for (int r = r0; r < r0 + real; ++r) {
      activate_row(tf_, net + offset(r, L.ld), L.threshold.data(), L.n, kernels_.kernel);
      if (backward && below_last) to_grad_panels(L, count, r, stream_panels_);
    }
  }
  if (!backward) return;
  LayerData& out = *layers_.back();
  for (int r = r0; r < r0 + real; ++r) {
    const float* t = targets_ + offset(first + r, out.n);
    const float* a = out.act.data() + offset(r, out.ld);
    float* d = out.delta.data() + offset(r, out.ld);
    output_delta_row(tf_, inv_t_, t, a, d, out.n, kernels_.kernel);
  }
  // On one thread the groups of rows come in pair order, so the threshold
  // sums are taken here (on several, by the gradient jobs), and the delta
  // panels' lines stay in this core's cache, so they are written in place.
  const bool one_thread = !pool_;
  if (one_thread) {
    assert(first + r0 == thresholds_from_);
    thresholds_from_ = first + r0 + real;
    add_rows(out.threshold_grad.data(), out.delta.data() + offset(r0, out.ld), out.ld, real, out.n,
             kernels_.kernel);
  }
  to_delta_panels(out, count, r0, real, one_thread, stream_panels_);
  for (size_t k = layer_total - 2; k >= 1; --k) {
    LayerData& L = *layers_[k];
    const LayerData& U = *layers_[k + 1];
    float* s = L.delta.data();
    panel_product(kernels_, U.delta.data(), U.ld, L.tgt.data(), U.n, L.hid_panels.data(), L.tiles(), L.n, s, L.ld,
                  r0, padded, pack);
    for (int r = r0; r < r0 + real; ++r) {
      hidden_delta_row(tf_, inv_t_, L.act.data() + offset(r, L.ld), s + offset(r, L.ld), L.n, kernels_.kernel);
    }
    if (one_thread) add_rows(L.threshold_grad.data(), s + offset(r0, L.ld), L.ld, real, L.n, kernels_.kernel);
    to_delta_panels(L, count, r0, real, one_thread, stream_panels_);
  }
#if defined(__x86_64__) || defined(__i386__)
  // The streamed lines reach memory before the gradient products read them.
  if (stream_panels_) _mm_sfence();
#endif
}

// The block's rows in equal shares of whole row tiles, several per thread
// and no larger than a group, so that a thread the system holds up, or one
// whose stores wait longer for the lines other threads read, is helped by
// the others.
void Engine::present_block(int first, int count, bool backward) {
  const int row_tiles = (count + kMR - 1) / kMR;
  // Four shares a thread when training, eight for the forward pass alone
  // (which has no gradient phase to even the threads out after it): on a
  // shared machine the threads that run ahead take the shares of those the
  // system holds up, and that gains more than the fewer passes over the
  // weight panels that larger shares would make.
  const int per_thread = backward ? 4 : 8;
  const int shares = std::min(
      row_tiles, std::max(per_thread * thread_count(pool_.get()), (row_tiles + kTilesPerGroup - 1) / kTilesPerGroup));
  parallel_for(pool_.get(), shares, [&](int u) {
    const int r0 = std::min(count, row_tiles * u / shares * kMR);
    const int r1 = std::min(count, row_tiles * (u + 1) / shares * kMR);
    for (int r = r0; r < r1; r += kGroupRows) present_rows(first, r, std::min(kGroupRows, r1 - r), count, backward);
  });
  if (first + count == pairs_) {
    for (auto& layer : layers_) {
      LayerData& L = *layer;
      const float* a = &L == layers_.front().get() ? inputs_ + offset(first + count - 1, L.n)
                                                   : L.act.data() + offset(count - 1, L.ld);
      std::copy(a, a + L.n, L.last_act.begin());
      // The input layer has no deltas.
      if (backward && &L != layers_.front().get()) {
        const float* d = L.delta.data() + offset(count - 1, L.ld);
        std::copy(d, d + L.n, L.last_delta.begin());
      }
    }
    last_valid_ = true;
    if (backward) deltas_valid_ = true;
  }
}

// Adds the block's gradients: g[j][i] += delta[p][j] x act_below[p][i],
// pair after pair; and, on several threads, the threshold sums.
void Engine::accumulate_gradients(int first, int count) {
  parallel_for(pool_.get(), static_cast<int>(plan_->grad_jobs.size()), [&](int u) {
    const GradJob& job = plan_->grad_jobs[to_size(u)];
    LayerData& L = *layers_[to_size(job.layer)];
    const LayerData& P = *layers_[to_size(job.layer - 1)];
    assert(job.tile0 < job.tile1 && job.col0 < job.col1 && job.col1 <= P.tiles());
    // The deltas come packed in row tiles; every column panel of the
    // activations below is swept over the job's tiles, each call over all
    // the block's pairs (as in the other products, one call per tile costs
    // less than sums stored and read back between slices of pairs); the
    // next tile's sums are fetched while a tile is summed.
    const size_t tile_size = offset(count, kMR);
    const float* deltas = L.delta_panels.data();
    const float* panels = job.layer == 1 && inputs_packed_once_ ? input_panels_.data() + offset(first, P.ld)
                                                                    : P.grad_panels.data();
    // While a call sums, the next call's sums (the rows below) are fetched.
    for_each_call(kernels_, false, job.tile0, job.tile1, job.col0, job.col1, P.n,
                  [&](MicroKernel kernel, int rt, int row_tiles, int t, int column_tiles) {
                    const float* panel = panels + offset(t, count) * kNR;
                    float* g = L.grad.data() + L.edge_row(rt * kMR) + to_size(t * kNR);
                    if (rt + row_tiles < job.tile1) {
                      const float* next = g + offset(row_tiles * kMR, L.prev_ld);
                      for (int r = 0; r < row_tiles * kMR; ++r) {
                        for (int v = 0; v < column_tiles * kNR; v += 16) {
                          __builtin_prefetch(next + offset(r, L.prev_ld) + to_size(v), 1);
                        }
                      }
                    }
                    kernel(count, deltas + tile_size * to_size(rt), 1, kMR, static_cast<std::ptrdiff_t>(tile_size),
                           panel, g, L.prev_ld);
                  });
    if (job.col0 == 0 && pool_) {
      // On several threads, the threshold sums of the job's nodes, pair
      // after pair, from the packed deltas the products just read; four
      // row tiles side by side, twelve independent sums (the zeros past a
      // layer's last node are added to sums that are not kept).
      constexpr int kSide = 4;
      for (int rt0 = job.tile0; rt0 < job.tile1; rt0 += kSide) {
        const int tiles = std::min(kSide, job.tile1 - rt0);
        float s[kSide][kMR] = {};
        const float* d[kSide];
        for (int q = 0; q < tiles; ++q) {
          d[q] = deltas + tile_size * to_size(rt0 + q);
          for (int r = 0; r < kMR; ++r) {
            const int j = (rt0 + q) * kMR + r;
            if (j < L.n) s[q][r] = L.threshold_grad[to_size(j)];
          }
        }
        if (tiles == kSide) {
          for (int p = 0; p < count; ++p) {
            for (int q = 0; q < kSide; ++q) {
              for (int r = 0; r < kMR; ++r) s[q][r] = s[q][r] + d[q][p * kMR + r];
            }
          }
        } else {
          for (int q = 0; q < tiles; ++q) {
            for (int p = 0; p < count; ++p) {
              for (int r = 0; r < kMR; ++r) s[q][r] = s[q][r] + d[q][p * kMR + r];
            }
          }
        }
        for (int q = 0; q < tiles; ++q) {
          for (int r = 0; r < kMR; ++r) {
            const int j = (rt0 + q) * kMR + r;
            if (j < L.n) L.threshold_grad[to_size(j)] = s[q][r];
          }
        }
      }
    }
  });
}

void Engine::pack_inputs() {
  const LayerData& in = *layers_.front();
  if (offset(pairs_, in.ld) * sizeof(float) > input_panel_bytes_) return;
  inputs_packed_once_ = true;
  input_panels_.resize(offset(pairs_, in.ld));
  // Block by block, as the block's own panels would hold them: [tile][pair][kNR],
  // zeros past the last input.
  for (int first = 0; first < pairs_; first += plan_->block) {
    const int count = std::min(plan_->block, pairs_ - first);
    float* block = input_panels_.data() + offset(first, in.ld);
    parallel_range(pool_.get(), count, [&](int p) {
      const float* x = inputs_ + offset(first + p, in.n);
      for (int t = 0; t < in.tiles(); ++t) {
        float* out = block + (offset(t, count) + to_size(p)) * kNR;
        for (int c = 0; c < kNR; ++c) out[c] = t * kNR + c < in.n ? x[t * kNR + c] : 0.0f;
      }
    });
  }
}

namespace {

// Updates node j's weights, their history and its threshold, and clears
// its sums; true when all stay finite. The new weights and changes are
// written over the previous ones, which are then no longer needed, and
// the present ones are left as they are: swap_history() then makes them
// the previous ones without copying them (two streams of writes fewer
// than copying them over). `prod` gets each edge's change x previous
// change.
bool update_row(LayerData& L, int j, float eta, float alpha, float* prod) {
  const size_t row = L.edge_row(j);
  const float* w = L.weight.data() + row;
  float* new_w = L.prev_weight.data() + row;  // read first: the previous weights
  const float* c = L.change.data() + row;
  float* new_c = L.prev_change.data() + row;
  float* g = L.grad.data() + row;
  int i = 0;
  // Four edges at a time, with the formulas' own expressions on vectors
  // (the same operations lane by lane, so the same results). A weight is
  // finite when its exponent bits are not all ones.
  using F4 = float __attribute__((vector_size(16)));
  using I4 = int __attribute__((vector_size(16)));
  const F4 eta4 = {eta, eta, eta, eta}, alpha4 = {alpha, alpha, alpha, alpha};
  constexpr int kExponent = 0x7f800000;
  I4 infinite = {0, 0, 0, 0};
  auto load = [](const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  auto store = [](float* p, F4 v) { std::memcpy(p, &v, sizeof v); };
  for (; i + 4 <= L.prev_n; i += 4) {
    const F4 weight = load(w + i);
    const F4 step = formulas::momentum_step(eta4, load(g + i), weight, load(new_w + i), alpha4);
    const F4 updated = weight + step;
    store(new_w + i, updated);
    store(new_c + i, step);
    I4 bits;
    std::memcpy(&bits, &updated, sizeof bits);
    infinite |= (bits & kExponent) == kExponent;
    store(prod + i, formulas::change_product(step, load(c + i)));
    store(g + i, F4{});
  }
  bool finite = (infinite[0] | infinite[1] | infinite[2] | infinite[3]) == 0;
  for (; i < L.prev_n; ++i) {
    const float step = formulas::momentum_step(eta, g[i], w[i], new_w[i], alpha);
    new_w[i] = w[i] + step;
    new_c[i] = step;
    finite = finite && std::isfinite(new_w[i]);
    // What the adaptation that follows needs: the product of the two
    // changes, and the accumulators cleared.
    prod[i] = formulas::change_product(step, c[i]);
    g[i] = 0.0f;
  }
  float& th = L.threshold[to_size(j)];
  th = formulas::updated_threshold(eta, L.threshold_grad[to_size(j)], th);
  L.threshold_grad[to_size(j)] = 0.0f;
  return finite && std::isfinite(th);
}

// After every row of a layer is updated: the new weights and changes,
// written over the previous ones, become the present ones, and the
// present ones the previous.
void swap_history(LayerData& L) {
  std::swap(L.weight, L.prev_weight);
  std::swap(L.change, L.prev_change);
}

// `sum` with one row's products of changes (`prod`, indexed by source)
// added in its in-list order: one row of the ordered product sum.
float add_row_products(const LayerData& L, const float* prod, float sum) {
  const int* src = L.src.data();
  for (int kk = 0; kk < L.prev_n; ++kk) sum = prod[src[kk]] + sum;
  return sum;
}

}  // namespace

void Engine::update(float eta, float alpha) {
  // The threads are awake from the epoch's products, so even small networks
  // share the update.
  std::atomic<bool> nonfinite{false};
  parallel_for(pool_.get(), static_cast<int>(plan_->update_jobs.size()), [&](int u) {
    const RowRange& job = plan_->update_jobs[to_size(u)];
    LayerData& L = *layers_[to_size(job.layer)];
    assert(0 <= job.first && job.first < job.last && job.last <= L.n);
    bool finite = true;
    for (int j = job.first; j < job.last; ++j) {
      finite = update_row(L, j, eta, alpha, L.change_product.data() + L.edge_row(j)) && finite;
    }
    if (!finite) nonfinite.store(true, std::memory_order_relaxed);
  });
  for (size_t k = 1; k < layers_.size(); ++k) swap_history(*layers_[k]);
  nonfinite_ = nonfinite.load();
}

float Engine::update_and_product_sum(float eta, float alpha) {
  // Row by row in the order of the sum (last layer down), each row's
  // products added from a row of scratch while it is in the level-1
  // cache (one thread keeps no array of them).
  bool finite = true;
  float product_sum = 0.0f;
  std::vector<float>& products = row_products_;
  for (size_t k = layers_.size() - 1; k >= 1; --k) {
    LayerData& L = *layers_[k];
    products.resize(to_size(L.prev_ld));
    for (int j = 0; j < L.n; ++j) {
      finite = update_row(L, j, eta, alpha, products.data()) && finite;
      product_sum = add_row_products(L, products.data(), product_sum);
    }
    swap_history(L);
  }
  nonfinite_ = !finite;
  return product_sum;
}

void Engine::run_epoch(float eta, float alpha) {
  thresholds_from_ = 0;
  for (int first = 0; first < pairs_; first += plan_->block) {
    const int count = std::min(plan_->block, pairs_ - first);
    present_block(first, count, true);
    accumulate_gradients(first, count);
  }
  if (!pool_) {
    // One thread: the update and the sum in one pass, then the packing.
    product_sum_ = update_and_product_sum(eta, alpha);
    for (const PanelJob& job : plan_->pack_jobs) pack_panel(layers_, job);
    products_ready_ = true;
    return;
  }
  update(eta, alpha);
  // The sum of the changes' products goes in one order on one thread,
  // while the others pack the new weights.
  const int jobs = static_cast<int>(plan_->pack_jobs.size());
  parallel_for(pool_.get(), 1 + jobs, [&](int u) {
    if (u == 0) {
      product_sum_ = ordered_product_sum();
    } else {
      pack_panel(layers_, plan_->pack_jobs[to_size(u - 1)]);
    }
  });
  products_ready_ = true;
}

float Engine::compute_error() {
  const LayerData& out = *layers_.back();
  float sum = 0.0f;
  for (int first = 0; first < pairs_; first += plan_->block) {
    const int count = std::min(plan_->block, pairs_ - first);
    present_block(first, count, false);
    for (int p = 0; p < count; ++p) {
      const float* t = targets_ + offset(first + p, out.n);
      const float* a = out.act.data() + offset(p, out.ld);
      for (int j = 0; j < out.n; ++j) sum = sum + formulas::squared_error(t[j], a[j]);
    }
  }
  return formulas::half_error(sum);
}

// The sum over all edges, last layer down, of the products the update left.
float Engine::ordered_product_sum() const {
  float product_sum = 0.0f;
  for (size_t k = layers_.size() - 1; k >= 1; --k) {
    const LayerData& L = *layers_[k];
    for (int j = 0; j < L.n; ++j) product_sum = add_row_products(L, L.change_product.data() + L.edge_row(j), product_sum);
  }
  return product_sum;
}

float Engine::clear_and_product_sum() {
  // After an epoch the accumulators are clear and the sum is made.
  if (products_ready_) {
    products_ready_ = false;
    return product_sum_;
  }
  float product_sum = 0.0f;
  for (size_t k = layers_.size() - 1; k >= 1; --k) {
    LayerData& L = *layers_[k];
    for (int j = 0; j < L.n; ++j) {
      L.threshold_grad[to_size(j)] = 0.0f;
      const size_t row = L.edge_row(j);
      for (int kk = 0; kk < L.prev_n; ++kk) {
        const size_t at = row + to_size(L.src[to_size(kk)]);
        L.grad[at] = 0.0f;
        product_sum = formulas::add_change_product(L.change[at], L.prev_change[at], product_sum);
      }
    }
  }
  return product_sum;
}

}  // namespace quorvel::engine
