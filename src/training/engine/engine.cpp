#include "training/engine/engine.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "network/records.h"
#include "training/engine/activation.h"
#include "training/engine_footprint.h"

namespace quorvel::engine {

namespace {

constexpr int kTilesPerGroup = 8;  // row tiles sharing one packed panel pass

int round_up(int value, int step) { return (value + step - 1) / step * step; }

}  // namespace

// Position of each node of a layer in its list: an open-addressing table
// keyed by the record's address.
class NodeIndex {
 public:
  explicit NodeIndex(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    slots_.assign(size, {nullptr, -1});
    mask_ = size - 1;
  }
  // False when the node is already there.
  bool insert(const Node* node, int position) {
    std::size_t at = hash(node);
    while (slots_[at].first) {
      if (slots_[at].first == node) return false;
      at = (at + 1) & mask_;
    }
    slots_[at] = {node, position};
    return true;
  }
  // -1 when the node is not in the layer.
  int find(const Node* node) const {
    std::size_t at = hash(node);
    while (slots_[at].first) {
      if (slots_[at].first == node) return slots_[at].second;
      at = (at + 1) & mask_;
    }
    return -1;
  }

 private:
  std::size_t hash(const Node* node) const {
    return (reinterpret_cast<std::uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask_;
  }
  std::vector<std::pair<const Node*, int>> slots_;
  std::size_t mask_ = 0;
};


// One layer in compact form. Node j is the j-th node of the layer's list.
// Edge (i -> j) from node i of the layer below is stored at [j][i].
struct Engine::LayerData {
  int n = 0;       // nodes
  int ld = 0;      // row length of this layer's activation rows (padded)
  int prev_n = 0;  // nodes of the layer below
  int prev_ld = 0;
  std::vector<Node*> nodes;
  std::vector<int> src;  // in-list order of every node: source indices
  std::vector<int> tgt;  // out-list order of every node: target indices (hidden layers)
  std::vector<float> w, pw, c, pc, g;  // [j][i], rows padded to kMR, row length prev_ld
  std::vector<Edge*> edges;            // [j * prev_n + i]
  std::vector<float> th, tg;           // thresholds and their epoch sums
  std::vector<float> fwd_panels;       // forward product panels: [tile][k][kNR]
  std::vector<float> hid_panels;       // hidden-delta panels from the layer above
  std::vector<float> act, delta;       // block rows: [pair][ld]
  std::vector<float> grad_panels;      // this layer's activations packed for the layer above
  std::vector<float> last_act, last_delta;
};

Engine::~Engine() = default;

// Node j's in-list: sources of the layer below, each once, in the order of
// node 0's list; copies the edges' fields. False when the layout differs.
bool Engine::read_in_list(LayerData& L, const NodeIndex& below, int j) {
  Node* node = L.nodes[static_cast<std::size_t>(j)];
  Edge** slots = L.edges.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(L.prev_n);
  int position = 0;
  for (Edge* edge = node->in_edges; edge; edge = edge->next_in, ++position) {
    if (position >= L.prev_n || edge->target != node) return false;
    const int i = below.find(edge->source);
    if (i < 0 || slots[i]) return false;
    if (j == 0) {
      L.src.push_back(i);
    } else if (L.src[static_cast<std::size_t>(position)] != i) {
      return false;
    }
    slots[i] = edge;
  }
  if (position != L.prev_n) return false;
  const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(L.prev_ld);
  for (int i = 0; i < L.prev_n; ++i) {
    const Edge* edge = slots[i];
    L.w[row + static_cast<std::size_t>(i)] = edge->weight;
    L.pw[row + static_cast<std::size_t>(i)] = edge->prev_weight;
    L.c[row + static_cast<std::size_t>(i)] = edge->change;
    L.pc[row + static_cast<std::size_t>(i)] = edge->prev_change;
    L.g[row + static_cast<std::size_t>(i)] = edge->grad;
  }
  L.th[static_cast<std::size_t>(j)] = node->threshold;
  L.tg[static_cast<std::size_t>(j)] = node->threshold_grad;
  return true;
}

// Hidden node i's out-list: the very edges of the layer above's in-lists,
// in the order of node 0's list.
bool Engine::read_out_list(LayerData& L, const LayerData& U, const NodeIndex& above, int i) {
  int position = 0;
  for (Edge* edge = L.nodes[static_cast<std::size_t>(i)]->out_edges; edge; edge = edge->next_out, ++position) {
    if (position >= U.n) return false;
    const int t = above.find(edge->target);
    if (t < 0) return false;
    if (U.edges[static_cast<std::size_t>(t) * static_cast<std::size_t>(U.prev_n) + static_cast<std::size_t>(i)] != edge) {
      return false;
    }
    if (i == 0) {
      L.tgt.push_back(t);
    } else if (L.tgt[static_cast<std::size_t>(position)] != t) {
      return false;
    }
  }
  return position == U.n;
}

// body(i) for i in [0, count), in chunks spread over the threads.
void Engine::parallel_range(int count, TaskRef body) {
  if (count <= 0) return;
  const int threads = pool_ ? pool_->size() : 1;
  const int chunks = std::min(count, threads * 4);
  parallel(chunks, [&](int c) {
    const int first = static_cast<int>(static_cast<long>(count) * c / chunks);
    const int last = static_cast<int>(static_cast<long>(count) * (c + 1) / chunks);
    for (int i = first; i < last; ++i) body(i);
  });
}

bool worth_compiling(const Network& net, const TrainingPair* pairs) {
  constexpr long kWork = 4096;  // edges times pairs
  long count = 0;
  for (const TrainingPair* p = pairs; p && count < kWork; p = p->next) ++count;
  if (count == 0) return false;
  // Only as many edges as the answer needs are walked.
  long edges = 0;
  for (Layer* l = net.first_layer; l; l = l->next)
    for (Node* n = l->first_node; n; n = n->next)
      for (Edge* e = n->in_edges; e; e = e->next_in)
        if (++edges * count >= kWork) return true;
  return false;
}

int choose_threads(double macs_per_epoch) {
  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (macs_per_epoch < 2.0e6) return 1;
  const int by_work = static_cast<int>(macs_per_epoch / 1.0e6);
  return std::max(1, std::min(hardware, by_work));
}

std::unique_ptr<Engine> Engine::compile(const Network& net, const TrainingPair* pairs,
                                        const Transfer& tf, const Options& options) {
  if (!net.first_layer || !net.first_layer->next || !pairs) return nullptr;
  if (!engine_arrays_fit(net, pairs, options)) return nullptr;  // the records are walked instead
  std::unique_ptr<Engine> e(new Engine());
  e->tf_ = tf;
  e->inv_t_ = 1.0 / static_cast<double>(tf.temperature);

  // Layers and nodes.
  std::vector<NodeIndex> index;
  for (Layer* l = net.first_layer; l; l = l->next) {
    auto data = std::make_unique<LayerData>();
    for (Node* n = l->first_node; n; n = n->next) data->nodes.push_back(n);
    NodeIndex where(data->nodes.size());
    for (std::size_t i = 0; i < data->nodes.size(); ++i) {
      if (!where.insert(data->nodes[i], static_cast<int>(i))) return nullptr;
    }
    data->n = static_cast<int>(data->nodes.size());
    if (data->n == 0) return nullptr;
    data->ld = round_up(data->n, kNR);
    e->layers_.push_back(std::move(data));
    index.push_back(std::move(where));
  }
  const int layer_total = static_cast<int>(e->layers_.size());

  // Work size and threads, from the layer sizes and the number of pairs.
  for (const TrainingPair* p = pairs; p; p = p->next) ++e->pairs_;
  double macs = 0;
  for (int k = 1; k < layer_total; ++k) {
    const double n = e->layers_[static_cast<std::size_t>(k)]->n;
    macs += 2.0 * n * e->layers_[static_cast<std::size_t>(k - 1)]->n;
    if (k + 1 < layer_total) macs += n * e->layers_[static_cast<std::size_t>(k + 1)]->n;
  }
  macs *= e->pairs_;
  const int threads = options.threads > 0 ? options.threads : choose_threads(macs);
  if (threads > 1) e->pool_ = std::make_unique<ThreadPool>(threads);

  // In-lists: every node of a layer takes its sources, all of the layer
  // below and each once, in one shared order. The first node's order is
  // the one the others must have; they are read in parallel.
  for (int k = 1; k < layer_total; ++k) {
    LayerData& L = *e->layers_[static_cast<std::size_t>(k)];
    const LayerData& P = *e->layers_[static_cast<std::size_t>(k - 1)];
    L.prev_n = P.n;
    L.prev_ld = P.ld;
    const std::size_t cells = static_cast<std::size_t>(round_up(L.n, kMR)) * static_cast<std::size_t>(L.prev_ld);
    L.w.assign(cells, 0.0f);
    L.pw.assign(cells, 0.0f);
    L.c.assign(cells, 0.0f);
    L.pc.assign(cells, 0.0f);
    L.g.assign(cells, 0.0f);
    L.edges.assign(static_cast<std::size_t>(L.n) * static_cast<std::size_t>(L.prev_n), nullptr);
    L.th.assign(static_cast<std::size_t>(L.ld), 0.0f);
    L.tg.assign(static_cast<std::size_t>(L.ld), 0.0f);
    const NodeIndex& below = index[static_cast<std::size_t>(k - 1)];
    if (!e->read_in_list(L, below, 0)) return nullptr;
    std::atomic<bool> regular{true};
    e->parallel_range(L.n - 1, [&](int j) {
      if (regular.load(std::memory_order_relaxed) && !e->read_in_list(L, below, j + 1)) regular.store(false);
    });
    if (!regular.load()) return nullptr;
  }
  // Out-lists of the hidden layers: the same edges, in one shared order.
  for (int k = 1; k + 1 < layer_total; ++k) {
    LayerData& L = *e->layers_[static_cast<std::size_t>(k)];
    const LayerData& U = *e->layers_[static_cast<std::size_t>(k + 1)];
    const NodeIndex& above = index[static_cast<std::size_t>(k + 1)];
    if (!read_out_list(L, U, above, 0)) return nullptr;
    std::atomic<bool> regular{true};
    e->parallel_range(L.n - 1, [&](int i) {
      if (regular.load(std::memory_order_relaxed) && !read_out_list(L, U, above, i + 1)) regular.store(false);
    });
    if (!regular.load()) return nullptr;
  }

  // The training set: every pair must fill the input and output layers.
  const int n_in = e->layers_.front()->n;
  const int n_out = e->layers_.back()->n;
  for (const TrainingPair* p = pairs; p; p = p->next) {
    int ins = 0;
    for (VectorValue* v = p->inputs; v && ins < n_in; v = v->next) {
      e->inputs_.push_back(v->value);
      ++ins;
    }
    int outs = 0;
    for (VectorValue* v = p->outputs; v && outs < n_out; v = v->next) {
      e->targets_.push_back(v->value);
      ++outs;
    }
    if (ins != n_in || outs != n_out) return nullptr;
  }

  e->kernels_ = select_micro_kernels(options.allow_vector);
  e->vector_ = options.allow_vector && cpu_has_avx2();
  const int per_thread = kMR * kTilesPerGroup;
  e->block_ = round_up(std::max(options.block_pairs, threads * 2 * per_thread), per_thread);
  e->block_ = std::min(e->block_, round_up(e->pairs_, per_thread));

  for (int k = 0; k < layer_total; ++k) {
    LayerData& L = *e->layers_[static_cast<std::size_t>(k)];
    const std::size_t rows = static_cast<std::size_t>(e->block_) * static_cast<std::size_t>(L.ld);
    L.act.assign(rows, 0.0f);
    if (k > 0) L.delta.assign(rows, 0.0f);
    if (k + 1 < layer_total) L.grad_panels.assign(rows, 0.0f);
    L.last_act.assign(static_cast<std::size_t>(L.n), 0.0f);
    L.last_delta.assign(static_cast<std::size_t>(L.n), 0.0f);
    if (k > 0) {
      L.fwd_panels.assign(static_cast<std::size_t>(L.ld / kNR) * static_cast<std::size_t>(L.prev_n) * kNR, 0.0f);
    }
    if (k > 0 && k + 1 < layer_total) {
      const int above = e->layers_[static_cast<std::size_t>(k + 1)]->n;
      L.hid_panels.assign(static_cast<std::size_t>(L.ld / kNR) * static_cast<std::size_t>(above) * kNR, 0.0f);
    }
  }
  for (int k = 1; k < layer_total; ++k) {
    const LayerData& L = *e->layers_[static_cast<std::size_t>(k)];
    const int rows = std::max(1, static_cast<int>(65536 / std::max(1, L.prev_n)));
    for (int j = 0; j < L.n; j += rows) e->update_jobs_.push_back({k, j, std::min(L.n, j + rows)});
    for (int t = 0; t < L.ld / kNR; ++t) {
      e->pack_jobs_.push_back({k, t, false});
      if (k + 1 < layer_total) e->pack_jobs_.push_back({k, t, true});
    }
  }
  for (int k = 1; k < layer_total; ++k) {
    const LayerData& L = *e->layers_[static_cast<std::size_t>(k)];
    const int row_tiles = (L.n + kMR - 1) / kMR;
    const int col_tiles = L.prev_ld / kNR;
    const int groups = (row_tiles + kTilesPerGroup - 1) / kTilesPerGroup;
    const int col_split = std::max(1, std::min(col_tiles, (2 * threads + groups - 1) / groups));
    for (int g = 0; g < groups; ++g) {
      for (int c = 0; c < col_split; ++c) {
        e->grad_jobs_.push_back({k, g * kTilesPerGroup, std::min(row_tiles, (g + 1) * kTilesPerGroup),
                                 c * col_tiles / col_split, (c + 1) * col_tiles / col_split});
      }
    }
  }
  e->pack_weights();
  return e;
}

// Packs the weights into the panels the forward and hidden-delta products
// read: k runs over the in-list (or out-list) order, columns are nodes.
void Engine::pack_weights() {
  parallel(static_cast<int>(pack_jobs_.size()), [&](int u) {
    const PanelJob& job = pack_jobs_[static_cast<std::size_t>(u)];
    LayerData& L = *layers_[static_cast<std::size_t>(job.layer)];
    const int t = job.tile;
    if (!job.hidden) {
      float* out = L.fwd_panels.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(L.prev_n) * kNR;
      for (int kk = 0; kk < L.prev_n; ++kk) {
        const std::size_t i = static_cast<std::size_t>(L.src[static_cast<std::size_t>(kk)]);
        for (int col = 0; col < kNR; ++col) {
          const int j = t * kNR + col;
          *out++ = j < L.n ? L.w[static_cast<std::size_t>(j) * static_cast<std::size_t>(L.prev_ld) + i] : 0.0f;
        }
      }
      return;
    }
    const LayerData& U = *layers_[static_cast<std::size_t>(job.layer + 1)];
    float* out = L.hid_panels.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(U.n) * kNR;
    for (int m = 0; m < U.n; ++m) {
      const std::size_t row = static_cast<std::size_t>(L.tgt[static_cast<std::size_t>(m)]) * static_cast<std::size_t>(U.prev_ld);
      for (int col = 0; col < kNR; ++col) {
        const int i = t * kNR + col;
        *out++ = i < L.n ? U.w[row + static_cast<std::size_t>(i)] : 0.0f;
      }
    }
  });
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

// Rows [first, first + count) of the block: C = A_rows(map) x panels, for
// every row tile and every column tile, in groups that share cache.
static void panel_product(MicroKernel kernel, const float* a, std::ptrdiff_t lda, const int* map,
                          int K, const float* panels, int tiles, float* c, std::ptrdiff_t ldc,
                          int first, int count, std::vector<float>& pack) {
  const int row_tiles = (count + kMR - 1) / kMR;
  pack.resize(static_cast<std::size_t>(kTilesPerGroup) * static_cast<std::size_t>(K) * kMR);
  for (int g0 = 0; g0 < row_tiles; g0 += kTilesPerGroup) {
    const int g1 = std::min(row_tiles, g0 + kTilesPerGroup);
    for (int rt = g0; rt < g1; ++rt) {
      pack_rows(a, lda, first + rt * kMR, map, K,
                pack.data() + static_cast<std::size_t>(rt - g0) * static_cast<std::size_t>(K) * kMR);
    }
    for (int t = 0; t < tiles; ++t) {
      const float* panel = panels + static_cast<std::size_t>(t) * static_cast<std::size_t>(K) * kNR;
      for (int rt = g0; rt < g1; ++rt) {
        kernel(K, pack.data() + static_cast<std::size_t>(rt - g0) * static_cast<std::size_t>(K) * kMR, panel,
               c + (first + rt * kMR) * ldc + t * kNR, ldc);
      }
    }
  }
}

namespace {
thread_local std::vector<float> tls_pack;

// Rows of a pair-major matrix, read column-wise: out[p][r] = d[p * ld + j0 + r],
// and 0 for columns from n on.
void pack_columns(const float* d, std::ptrdiff_t ld, int j0, int n, int count, float* out) {
  const int width = std::min(kMR, n - j0);
  for (int p = 0; p < count; ++p) {
    const float* row = d + p * ld + j0;
    int r = 0;
    for (; r < width; ++r) *out++ = row[r];
    for (; r < kMR; ++r) *out++ = 0.0f;
  }
}
}  // namespace

void Engine::parallel(int units, TaskRef body) {
  if (pool_ && units > 1) {
    pool_->run(units, body);
  } else {
    for (int u = 0; u < units; ++u) body(u);
  }
}

// Forward (and, when asked, backward) pass for rows [r0, r0 + rows) of the
// block that starts at pair `first`; only rows below `count` are real.
void Engine::present_rows(int first, int r0, int rows, int count, bool backward) {
  const int layer_total = static_cast<int>(layers_.size());
  const int real = std::min(rows, count - r0);
  const int padded = round_up(rows, kMR);
  LayerData& in = *layers_.front();
  const int n_in = in.n;
  for (int r = 0; r < real; ++r) {
    const float* x = inputs_.data() + static_cast<std::size_t>(first + r0 + r) * static_cast<std::size_t>(n_in);
    std::copy(x, x + n_in, in.act.data() + static_cast<std::size_t>(r0 + r) * static_cast<std::size_t>(in.ld));
  }
  for (int k = 1; k < layer_total; ++k) {
    LayerData& L = *layers_[static_cast<std::size_t>(k)];
    const LayerData& P = *layers_[static_cast<std::size_t>(k - 1)];
    float* net = L.act.data();
    std::fill(net + static_cast<std::size_t>(r0) * static_cast<std::size_t>(L.ld),
              net + static_cast<std::size_t>(r0 + padded) * static_cast<std::size_t>(L.ld), 0.0f);
    panel_product(kernels_.ba, P.act.data(), P.ld, L.src.data(), L.prev_n, L.fwd_panels.data(), L.ld / kNR,
                  net, L.ld, r0, padded, tls_pack);
    for (int r = r0; r < r0 + real; ++r) {
      activate_row(tf_, net + static_cast<std::size_t>(r) * static_cast<std::size_t>(L.ld), L.th.data(),
                   vector_ ? round_up(L.n, 8) : L.n, vector_);
    }
  }
  if (!backward) return;
  // The activations of every layer but the last, as the gradient products
  // read them: panels [tile][pair][kNR] of this block.
  for (int k = 0; k + 1 < layer_total; ++k) {
    LayerData& L = *layers_[static_cast<std::size_t>(k)];
    for (int t = 0; t < L.ld / kNR; ++t) {
      float* panel = L.grad_panels.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(count) * kNR;
      for (int r = r0; r < r0 + real; ++r) {
        const float* a = L.act.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(L.ld) + t * kNR;
        std::copy(a, a + kNR, panel + static_cast<std::size_t>(r) * kNR);
      }
    }
  }
  LayerData& out = *layers_.back();
  for (int r = r0; r < r0 + real; ++r) {
    const float* t = targets_.data() + static_cast<std::size_t>(first + r) * static_cast<std::size_t>(out.n);
    const float* a = out.act.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(out.ld);
    float* d = out.delta.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(out.ld);
    output_delta_row(tf_, inv_t_, t, a, d, out.n, vector_);
  }
  for (int k = layer_total - 2; k >= 1; --k) {
    LayerData& L = *layers_[static_cast<std::size_t>(k)];
    const LayerData& U = *layers_[static_cast<std::size_t>(k + 1)];
    float* s = L.delta.data();
    std::fill(s + static_cast<std::size_t>(r0) * static_cast<std::size_t>(L.ld),
              s + static_cast<std::size_t>(r0 + padded) * static_cast<std::size_t>(L.ld), 0.0f);
    panel_product(kernels_.ba, U.delta.data(), U.ld, L.tgt.data(), U.n, L.hid_panels.data(), L.ld / kNR, s,
                  L.ld, r0, padded, tls_pack);
    for (int r = r0; r < r0 + real; ++r) {
      float* d = s + static_cast<std::size_t>(r) * static_cast<std::size_t>(L.ld);
      const float* a = L.act.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(L.ld);
      hidden_delta_row(tf_, inv_t_, a, d, vector_ ? round_up(L.n, 8) : L.n, vector_);
    }
  }
}

// The block's rows in units of whole row groups, spread over the threads.
void Engine::present_block(int first, int count, bool backward) {
  const int unit_rows = kMR * kTilesPerGroup;
  const int units = (count + unit_rows - 1) / unit_rows;
  parallel(units, [&](int u) {
    const int r0 = u * unit_rows;
    present_rows(first, r0, std::min(unit_rows, count - r0), count, backward);
  });
  if (first + count == pairs_) {
    for (auto& layer : layers_) {
      LayerData& L = *layer;
      const float* a = L.act.data() + static_cast<std::size_t>(count - 1) * static_cast<std::size_t>(L.ld);
      std::copy(a, a + L.n, L.last_act.begin());
      if (backward && !L.delta.empty()) {
        const float* d = L.delta.data() + static_cast<std::size_t>(count - 1) * static_cast<std::size_t>(L.ld);
        std::copy(d, d + L.n, L.last_delta.begin());
      }
    }
    last_valid_ = true;
    if (backward) deltas_valid_ = true;
  }
}

// Adds the block's gradients: g[j][i] += delta[p][j] x act_below[p][i],
// pair after pair; and the threshold sums.
void Engine::accumulate_gradients(int count) {
  parallel(static_cast<int>(grad_jobs_.size()), [&](int u) {
    const GradJob& job = grad_jobs_[static_cast<std::size_t>(u)];
    LayerData& L = *layers_[static_cast<std::size_t>(job.layer)];
    const LayerData& P = *layers_[static_cast<std::size_t>(job.layer - 1)];
    // The group's deltas packed once, then every column panel of the
    // activations below swept over the whole group while it is in cache.
    const std::size_t tile_size = static_cast<std::size_t>(count) * kMR;
    tls_pack.resize(tile_size * static_cast<std::size_t>(job.tile1 - job.tile0));
    for (int rt = job.tile0; rt < job.tile1; ++rt) {
      pack_columns(L.delta.data(), L.ld, rt * kMR, L.n, count, tls_pack.data() + tile_size * static_cast<std::size_t>(rt - job.tile0));
    }
    for (int t = job.col0; t < job.col1; ++t) {
      const float* panel = P.grad_panels.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(count) * kNR;
      for (int rt = job.tile0; rt < job.tile1; ++rt) {
        kernels_.ab(count, tls_pack.data() + tile_size * static_cast<std::size_t>(rt - job.tile0), panel,
                    L.g.data() + static_cast<std::size_t>(rt * kMR) * static_cast<std::size_t>(L.prev_ld) + t * kNR,
                    L.prev_ld);
      }
    }
    if (job.col0 == 0) {
      const int j1 = std::min(L.n, job.tile1 * kMR);
      for (int p = 0; p < count; ++p) {
        const float* d = L.delta.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(L.ld);
        for (int j = job.tile0 * kMR; j < j1; ++j) {
          L.tg[static_cast<std::size_t>(j)] = L.tg[static_cast<std::size_t>(j)] + d[j];
        }
      }
    }
  });
}

void Engine::update(float eta, float alpha) {
  std::atomic<bool> nonfinite{false};
  parallel(static_cast<int>(update_jobs_.size()), [&](int u) {
    const RowRange& job = update_jobs_[static_cast<std::size_t>(u)];
    LayerData& L = *layers_[static_cast<std::size_t>(job.layer)];
    bool finite = true;
    for (int j = job.first; j < job.last; ++j) {
      const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(L.prev_ld);
      float* w = L.w.data() + row;
      float* pw = L.pw.data() + row;
      float* c = L.c.data() + row;
      float* pc = L.pc.data() + row;
      const float* g = L.g.data() + row;
      for (int i = 0; i < L.prev_n; ++i) {
        // The momentum term is the last step, weight minus previous weight.
        const float step = eta * g[i] + (w[i] - pw[i]) * alpha;
        pc[i] = c[i];
        c[i] = step;
        pw[i] = w[i];
        w[i] = w[i] + step;
        finite = finite && std::isfinite(w[i]);
      }
      float& th = L.th[static_cast<std::size_t>(j)];
      th = eta * L.tg[static_cast<std::size_t>(j)] + th;
      finite = finite && std::isfinite(th);
    }
    if (!finite) nonfinite.store(true, std::memory_order_relaxed);
  });
  nonfinite_ = nonfinite.load();
}

void Engine::run_epoch(float eta, float alpha) {
  for (int first = 0; first < pairs_; first += block_) {
    const int count = std::min(block_, pairs_ - first);
    present_block(first, count, true);
    accumulate_gradients(count);
  }
  update(eta, alpha);
  pack_weights();
}

float Engine::compute_error() {
  const LayerData& out = *layers_.back();
  float sum = 0.0f;
  for (int first = 0; first < pairs_; first += block_) {
    const int count = std::min(block_, pairs_ - first);
    present_block(first, count, false);
    for (int p = 0; p < count; ++p) {
      const float* t = targets_.data() + static_cast<std::size_t>(first + p) * static_cast<std::size_t>(out.n);
      const float* a = out.act.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(out.ld);
      for (int j = 0; j < out.n; ++j) {
        const float d = t[j] - a[j];
        sum = sum + static_cast<float>(std::pow(static_cast<double>(d), 2.0));
      }
    }
  }
  return static_cast<float>(static_cast<double>(sum) / 2.0);
}

float Engine::clear_and_product_sum() {
  float product_sum = 0.0f;
  for (int k = static_cast<int>(layers_.size()) - 1; k >= 1; --k) {
    LayerData& L = *layers_[static_cast<std::size_t>(k)];
    for (int j = 0; j < L.n; ++j) {
      L.tg[static_cast<std::size_t>(j)] = 0.0f;
      const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(L.prev_ld);
      for (int kk = 0; kk < L.prev_n; ++kk) {
        const std::size_t at = row + static_cast<std::size_t>(L.src[static_cast<std::size_t>(kk)]);
        L.g[at] = 0.0f;
        product_sum = L.c[at] * L.pc[at] + product_sum;
      }
    }
  }
  return product_sum;
}

bool Engine::diverged() const { return nonfinite_; }

void Engine::write_back() {
  for (std::size_t k = 0; k < layers_.size(); ++k) {
    LayerData& L = *layers_[k];
    parallel_range(L.n, [&](int j) {
      Node* node = L.nodes[static_cast<std::size_t>(j)];
      if (last_valid_) node->activation = L.last_act[static_cast<std::size_t>(j)];
      if (k == 0) return;
      if (deltas_valid_) node->delta = L.last_delta[static_cast<std::size_t>(j)];
      node->threshold = L.th[static_cast<std::size_t>(j)];
      node->threshold_grad = L.tg[static_cast<std::size_t>(j)];
      const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(L.prev_ld);
      for (int i = 0; i < L.prev_n; ++i) {
        Edge* edge = L.edges[static_cast<std::size_t>(j) * static_cast<std::size_t>(L.prev_n) + static_cast<std::size_t>(i)];
        const std::size_t at = row + static_cast<std::size_t>(i);
        edge->weight = L.w[at];
        edge->prev_weight = L.pw[at];
        edge->change = L.c[at];
        edge->prev_change = L.pc[at];
        edge->grad = L.g[at];
      }
    });
  }
}

}  // namespace quorvel::engine
