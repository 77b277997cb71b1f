#include "training/engine/layout.h"

#include <atomic>
#include <cstdint>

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
    data->n = static_cast<int>(data->nodes.size());
    if (data->n == 0) return false;
    data->ld = round_up(data->n, kNR);
    layers.push_back(std::move(data));
    index.push_back(std::move(where));
  }
  return true;
}

namespace {

// Node j's in-list: sources of the layer below, each once, in the order of
// node 0's list; copies the edges' fields. False when the layout differs.
// Node 0's sources are looked up in the index; every later node's list must
// name the same nodes in the same order, which a comparison checks.
bool read_in_list(LayerData& L, const LayerData& P, const NodeIndex& below, int j) {
  Node* node = L.nodes[to_size(j)];
  Edge** slots = L.edges.data() + offset(j, L.prev_n);
  const size_t row = L.edge_row(j);
  const bool history = !L.pw.empty();  // not compiled for the forward pass alone
  size_t position = 0;
  for (Edge* edge = node->in_edges; edge; edge = edge->next_in, ++position) {
    if (position >= to_size(L.prev_n) || edge->target != node) return false;
    int i;
    if (j == 0) {
      i = below.find(edge->source);
      if (i < 0 || slots[i]) return false;
      L.src.push_back(i);
    } else {
      // Node 0's sources are each node of the layer below once.
      i = L.src[position];
      if (P.nodes[to_size(i)] != edge->source) return false;
    }
    slots[i] = edge;
    L.w[row + to_size(i)] = edge->weight;
    if (history) {
      L.pw[row + to_size(i)] = edge->prev_weight;
      L.c[row + to_size(i)] = edge->change;
      L.pc[row + to_size(i)] = edge->prev_change;
      L.g[row + to_size(i)] = edge->grad;
    }
  }
  if (position != to_size(L.prev_n)) return false;
  L.th[to_size(j)] = node->threshold;
  if (history) L.tg[to_size(j)] = node->threshold_grad;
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
    L.w.assign(cells, 0.0f);
    if (training) {
      L.pw.assign(cells, 0.0f);
      L.c.assign(cells, 0.0f);
      L.pc.assign(cells, 0.0f);
      L.g.assign(cells, 0.0f);
      L.prod.assign(cells, 0.0f);
      L.tg.assign(to_size(L.ld), 0.0f);
    }
    L.edges.assign(offset(L.n, L.prev_n), nullptr);
    L.th.assign(to_size(L.ld), 0.0f);
    const NodeIndex& below = index[k - 1];
    if (!check_all(L.n, pool, [&](int j) { return read_in_list(L, P, below, j); })) return false;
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
                       std::vector<float>& targets) {
  for (const TrainingPair* p = pairs; p; p = p->next) {
    int ins = 0;
    for (VectorValue* v = p->inputs; v && ins < n_in; v = v->next) {
      inputs.push_back(v->value);
      ++ins;
    }
    int outs = 0;
    for (VectorValue* v = p->outputs; v && outs < n_out; v = v->next) {
      targets.push_back(v->value);
      ++outs;
    }
    if (ins != n_in || outs != n_out) return false;
  }
  return true;
}

void write_back(const Layers& layers, bool activations, bool deltas, ThreadPool* pool) {
  for (size_t k = 0; k < layers.size(); ++k) {
    const LayerData& L = *layers[k];
    parallel_range(pool, L.n, [&](int j) {
      Node* node = L.nodes[to_size(j)];
      if (activations) node->activation = L.last_act[to_size(j)];
      if (k == 0) return;
      if (deltas) node->delta = L.last_delta[to_size(j)];
      node->threshold = L.th[to_size(j)];
      node->threshold_grad = L.tg[to_size(j)];
      const size_t row = L.edge_row(j);
      Edge* const* edges = L.edges.data() + offset(j, L.prev_n);
      for (size_t i = 0; i < to_size(L.prev_n); ++i) {
        Edge* edge = edges[i];
        edge->weight = L.w[row + i];
        edge->prev_weight = L.pw[row + i];
        edge->change = L.c[row + i];
        edge->prev_change = L.pc[row + i];
        edge->grad = L.g[row + i];
      }
    });
  }
}

}  // namespace quorvel::engine
