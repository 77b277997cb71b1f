#include "training/engine/layout.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>

#include "network/records.h"

namespace quorvel::engine {

NodeIndex::NodeIndex(size_t count) {
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, {nullptr, -1});
  mask_ = size - 1;
}

bool NodeIndex::insert(const Node* node, int position) {
  size_t at = hash(node);
  while (slots_[at].first) {
    if (slots_[at].first == node) return false;
    at = (at + 1) & mask_;
  }
  slots_[at] = {node, position};
  return true;
}

int NodeIndex::find(const Node* node) const {
  size_t at = hash(node);
  while (slots_[at].first) {
    if (slots_[at].first == node) return slots_[at].second;
    at = (at + 1) & mask_;
  }
  return -1;
}

size_t NodeIndex::hash(const Node* node) const {
  return (reinterpret_cast<std::uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask_;
}

bool read_layers(const Network& net, Layers& layers, std::vector<NodeIndex>& index) {
  for (Layer* l = net.first_layer; l; l = l->next) {
    auto data = std::make_unique<LayerData>();
    for (Node* n = l->first_node; n; n = n->next) data->nodes.push_back(n);
    NodeIndex where(data->nodes.size());
    for (size_t i = 0; i < data->nodes.size(); ++i) {
      if (!where.insert(data->nodes[i], static_cast<int>(i))) return false;
    }
    data->number = l->number;
    data->n = static_cast<int>(data->nodes.size());
    if (data->n == 0) return false;
    data->ld = round_up(data->n, kNR);
    layers.push_back(std::move(data));
    index.push_back(std::move(where));
  }
  return true;
}

namespace {

// Node 0's in-list: sources of the layer below, each once; their order is
// the order every other node's list must have. Copies the edges' fields.
// False when the layout differs.
bool read_first_in_list(LayerData& L, const NodeIndex& below, bool training) {
  Node* node = L.nodes[0];
  // Compiled for the forward pass alone, neither the other fields nor the
  // edges' places are kept, and the weights go straight to their panels.
  const bool history = training;
  const bool panels = !training;
  std::vector<char> seen(to_size(L.prev_n), 0);
  size_t position = 0;
  for (Edge* edge = node->in_edges; edge; edge = edge->next_in, ++position) {
    if (position >= to_size(L.prev_n) || edge->target != node) return false;
    const int i = below.find(edge->source);
    if (i < 0 || seen[to_size(i)]) return false;
    seen[to_size(i)] = 1;
    L.src.push_back(i);
    if (panels) {
      L.fwd_panels[L.panel_cell(0, static_cast<int>(position))] = edge->weight;
    } else {
      L.weight[to_size(i)] = edge->weight;
    }
    if (history) {
      L.edges[to_size(i)] = edge;
      L.prev_weight[to_size(i)] = edge->prev_weight;
      L.change[to_size(i)] = edge->change;
      L.prev_change[to_size(i)] = edge->prev_change;
      L.grad[to_size(i)] = edge->grad;
    }
  }
  if (position != to_size(L.prev_n)) return false;
  L.threshold[0] = node->threshold;
  if (history) L.threshold_grad[0] = node->threshold_grad;
  return true;
}

// The in-lists of nodes [j0, j1): the sources in the order L.src, checked
// and copied as read_first_in_list does. The lists are walked side by
// side, so that the reads of their records overlap instead of waiting for
// one another.
// Nodes whose lists are read together: their weights at one position fill
// one 64-byte line of a forward panel, which no other group writes.
constexpr int kTogether = 16;
static_assert(kNR % kTogether == 0 && kTogether * sizeof(float) == kBufferAlignment);

bool read_in_lists_together(LayerData& L, const LayerData& P, int j0, int j1, bool training) {
  assert(0 <= j0 && j0 < j1 && j1 - j0 <= kTogether);
  assert(L.src.size() == to_size(L.prev_n));
  const int n = j1 - j0;
  const bool history = training;
  const bool panels = !training;
  Node* nodes[kTogether];
  Edge* at[kTogether];
  size_t rows[kTogether];
  for (int g = 0; g < n; ++g) {
    nodes[g] = L.nodes[to_size(j0 + g)];
    at[g] = nodes[g]->in_edges;
    rows[g] = L.edge_row(j0 + g);
  }
  for (int position = 0; position < L.prev_n; ++position) {
    const int i = L.src[to_size(position)];
    const Node* source = P.nodes[to_size(i)];
    for (int g = 0; g < n; ++g) {
      Edge* edge = at[g];
      if (!edge || edge->target != nodes[g] || edge->source != source) return false;
      const size_t cell = rows[g] + to_size(i);
      if (panels) {
        L.fwd_panels[L.panel_cell(j0 + g, position)] = edge->weight;
      } else {
        L.weight[cell] = edge->weight;
      }
      if (history) {
        L.edges[offset(j0 + g, L.prev_n) + to_size(i)] = edge;
        L.prev_weight[cell] = edge->prev_weight;
        L.change[cell] = edge->change;
        L.prev_change[cell] = edge->prev_change;
        L.grad[cell] = edge->grad;
      }
      at[g] = edge->next_in;
    }
  }
  for (int g = 0; g < n; ++g) {
    if (at[g]) return false;  // more edges than the layer below has nodes
    L.threshold[to_size(j0 + g)] = nodes[g]->threshold;
    if (history) L.threshold_grad[to_size(j0 + g)] = nodes[g]->threshold_grad;
  }
  return true;
}

// Hidden node i's out-list: the very edges of the layer above's in-lists,
// in the order of node 0's list.
bool read_out_list(LayerData& L, const LayerData& U, const NodeIndex& above, int i) {
  size_t position = 0;
  for (Edge* edge = L.nodes[to_size(i)]->out_edges; edge; edge = edge->next_out, ++position) {
    if (position >= to_size(U.n)) return false;
    const int t = above.find(edge->target);
    if (t < 0) return false;
    if (U.edges[offset(t, U.prev_n) + to_size(i)] != edge) return false;
    if (i == 0) {
      L.tgt.push_back(t);
    } else if (L.tgt[position] != t) {
      return false;
    }
  }
  return position == to_size(U.n);
}

// Runs check(0) first, since node 0's list sets the order the others must
// have, then check(i) for the other nodes in parallel; false when any fails.
template <class Check>
bool check_all(int count, ThreadPool* pool, const Check& check) {
  if (!check(0)) return false;
  std::atomic<bool> regular{true};
  parallel_range(pool, count - 1, [&](int i) {
    if (regular.load(std::memory_order_relaxed) && !check(i + 1)) regular.store(false);
  });
  return regular.load();
}

}  // namespace

bool read_lists(Layers& layers, const std::vector<NodeIndex>& index, ThreadPool* pool, bool training) {
  const size_t layer_total = layers.size();
  // In-lists: every node of a layer takes its sources, all of the layer
  // below and each once, in one shared order.
  for (size_t k = 1; k < layer_total; ++k) {
    LayerData& L = *layers[k];
    const LayerData& P = *layers[k - 1];
    L.prev_n = P.n;
    L.prev_ld = P.ld;
    assert(L.prev_ld % kNR == 0);
    const size_t cells = offset(round_up(L.n, kMR), L.prev_ld);
    if (training) {
      L.weight.assign(cells, 0.0f);
      L.prev_weight.assign(cells, 0.0f);
      L.change.assign(cells, 0.0f);
      L.prev_change.assign(cells, 0.0f);
      L.grad.assign(cells, 0.0f);
      // One thread sums each row's products as it makes them.
      if (pool) L.change_product.assign(cells, 0.0f);
      L.threshold_grad.assign(to_size(L.ld), 0.0f);
      L.edges.assign(offset(L.n, L.prev_n), nullptr);
    }
    if (!training) {
      // The forward pass alone: the weights are read into the forward
      // panels (their packing, see pack_panel), past the last node zeros.
      L.weight.clear();
      L.fwd_panels.resize(offset(L.tiles(), L.prev_n) * kNR);
      for (int j = L.n; j < L.ld; ++j) {
        for (int position = 0; position < L.prev_n; ++position) L.fwd_panels[L.panel_cell(j, position)] = 0.0f;
      }
    }
    L.threshold.assign(to_size(L.ld), 0.0f);
    // The lists of nodes `first` on, in groups on the threads, in the
    // order L.src.
    auto read_in_lists = [&](int first) {
      std::atomic<bool> regular{true};
      parallel_range(pool, (L.n + kTogether - 1) / kTogether, [&](int group) {
        const int j0 = std::max(first, group * kTogether);
        const int j1 = std::min(L.n, (group + 1) * kTogether);
        if (j0 < j1 && regular.load(std::memory_order_relaxed) && !read_in_lists_together(L, P, j0, j1, training)) {
          regular.store(false);
        }
      });
      return regular.load();
    };
    // Node 0's list sets the order the others must have. Lists usually
    // hold the layer below in its order or, as a new edge goes to the head
    // of its list, in the reverse order: which one is told by the first
    // edge, and then node 0's list is read with the rest, all together.
    // Otherwise node 0's list is read first, alone (a walk of its edges one
    // after the other), and then the rest.
    const Edge* head = L.nodes[0]->in_edges;
    L.src.resize(to_size(P.n));
    if (head && head->source == P.nodes.back()) {
      std::iota(L.src.rbegin(), L.src.rend(), 0);
    } else {
      std::iota(L.src.begin(), L.src.end(), 0);
    }
    if (read_in_lists(0)) continue;
    L.src.clear();
    if (!read_first_in_list(L, index[k - 1], training) || !read_in_lists(1)) return false;
  }
  if (!training) return true;
  // Out-lists of the hidden layers: the same edges, in one shared order.
  for (size_t k = 1; k + 1 < layer_total; ++k) {
    LayerData& L = *layers[k];
    const LayerData& U = *layers[k + 1];
    const NodeIndex& above = index[k + 1];
    if (!check_all(L.n, pool, [&](int i) { return read_out_list(L, U, above, i); })) return false;
  }
  return true;
}

bool read_training_set(const TrainingPair* pairs, int n_in, int n_out, std::vector<float>& inputs,
                       std::vector<float>& targets, ThreadPool* pool) {
  std::vector<const TrainingPair*> list;
  for (const TrainingPair* p = pairs; p; p = p->next) list.push_back(p);
  inputs.assign(offset(static_cast<int>(list.size()), n_in), 0.0f);
  targets.assign(offset(static_cast<int>(list.size()), n_out), 0.0f);
  // Each pair's values go to rows of their own, so the pairs are read in
  // parallel.
  std::atomic<bool> complete{true};
  parallel_range(pool, static_cast<int>(list.size()), [&](int p) {
    const TrainingPair* pair = list[to_size(p)];
    float* in = inputs.data() + offset(p, n_in);
    int ins = 0;
    for (VectorValue* v = pair->inputs; v && ins < n_in; v = v->next) in[ins++] = v->value;
    float* out = targets.data() + offset(p, n_out);
    int outs = 0;
    for (VectorValue* v = pair->outputs; v && outs < n_out; v = v->next) out[outs++] = v->value;
    if (ins != n_in || outs != n_out) complete.store(false, std::memory_order_relaxed);
  });
  return complete.load();
}

void write_back(const Layers& layers, bool activations, bool deltas, ThreadPool* pool) {
  for (size_t k = 0; k < layers.size(); ++k) {
    const LayerData& L = *layers[k];
    parallel_range(pool, L.n, [&](int j) {
      Node* node = L.nodes[to_size(j)];
      if (activations) node->activation = L.last_act[to_size(j)];
      if (k == 0) return;
      if (deltas) node->delta = L.last_delta[to_size(j)];
      node->threshold = L.threshold[to_size(j)];
      node->threshold_grad = L.threshold_grad[to_size(j)];
      const size_t row = L.edge_row(j);
      Edge* const* edges = L.edges.data() + offset(j, L.prev_n);
      for (size_t i = 0; i < to_size(L.prev_n); ++i) {
        Edge* edge = edges[i];
        edge->weight = L.weight[row + i];
        edge->prev_weight = L.prev_weight[row + i];
        edge->change = L.change[row + i];
        edge->prev_change = L.prev_change[row + i];
        edge->grad = L.grad[row + i];
      }
    });
  }
}

}  // namespace quorvel::engine
