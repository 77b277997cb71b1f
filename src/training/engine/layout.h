// The engine's layout: the network's layers in compact arrays, read from
// the linked records (checking that the layout is one the engine handles)
// and written back into them.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/thread_pool.h"
#include "training/engine/buffer.h"
#include "training/engine/kernels.h"

namespace quorvel {
class Network;
struct TrainingPair;
struct Edge;
struct Node;
}  // namespace quorvel

namespace quorvel::engine {

using std::size_t;

// A non-negative int as an index.
inline size_t to_size(int value) {
  assert(value >= 0);
  return static_cast<size_t>(value);
}
// Start of row `row` of a matrix whose rows are `width` floats apart.
inline size_t offset(int row, int width) { return to_size(row) * to_size(width); }
inline int round_up(int value, int step) { return (value + step - 1) / step * step; }


// One layer in compact form. Node j is the j-th node of the layer's list.
// Edge (i -> j) from node i of the layer below is stored at [j][i].
struct LayerData {
  int number = 0;  // the layer record's number
  int n = 0;       // nodes
  int ld = 0;      // row length of this layer's activation rows (padded to kNR)
  int prev_n = 0;  // nodes of the layer below
  int prev_ld = 0;
  std::vector<Node*> nodes;
  std::vector<int> src;  // in-list order of every node: source indices
  std::vector<int> tgt;  // out-list order of every node: target indices (hidden layers)
  // The edges' fields, [j][i], rows padded to kMR, row length prev_ld.
  // Compiled for the forward pass alone, none of them: the weights are
  // read straight into the forward panels.
  std::vector<float> weight, prev_weight, change, prev_change, grad;
  std::vector<float> change_product;  // [j][i]: change x previous change, from the last update (several threads)
  std::vector<Edge*> edges;           // [j * prev_n + i]; for training only
  std::vector<float> threshold;       // per node
  std::vector<float> threshold_grad;  // the thresholds' epoch sums; for training only
  Buffer fwd_panels;                   // forward product panels: [tile][k][kNR]
  std::vector<float> hid_panels;       // hidden-delta panels from the layer above
  Buffer act;                          // block rows: [pair][ld]
  std::vector<float> delta;
  std::vector<float> grad_panels;      // this layer's activations packed for the layer above
  std::vector<float> delta_panels;     // this layer's deltas packed for its gradient: [row tile][pair][kMR]
  std::vector<float> last_act, last_delta;

  // Start of node j's weight row (and of its other edge fields).
  size_t edge_row(int j) const { return offset(j, prev_ld); }
  // Where the forward panels hold the weight into node j from the source at
  // position `position` of the in-lists.
  size_t panel_cell(int j, int position) const {
    return (offset(j / kNR, prev_n) + to_size(position)) * kNR + to_size(j % kNR);
  }
  // Column tiles of this layer's activation rows.
  int tiles() const {
    assert(ld % kNR == 0);
    return ld / kNR;
  }
};

using Layers = std::vector<std::unique_ptr<LayerData>>;

// Position of each node of a layer in its list: an open-addressing table
// keyed by the record's address.
class NodeIndex {
 public:
  explicit NodeIndex(size_t count);
  // False when the node is already there.
  bool insert(const Node* node, int position);
  // -1 when the node is not in the layer.
  int find(const Node* node) const;

 private:
  size_t hash(const Node* node) const;
  std::vector<std::pair<const Node*, int>> slots_;
  size_t mask_ = 0;
};

// One layer per layer of the network, with its nodes; `index` gets each
// layer's node positions. False when a layer is empty or lists a node
// twice.
bool read_layers(const Network& net, Layers& layers, std::vector<NodeIndex>& index);

// Every node's in-list and, for hidden layers, out-list, with the edges'
// fields copied in. False when a layer's nodes do not all take every node
// of the layer below once, in one shared order, or when the out-lists are
// not those same edges in one shared order. Without `training`, for the
// forward pass alone: the in-lists with weights and thresholds only.
bool read_lists(Layers& layers, const std::vector<NodeIndex>& index, ThreadPool* pool, bool training = true);

// The training set, pair-major. False when a pair does not fill the input
// and output layers.
bool read_training_set(const TrainingPair* pairs, int n_in, int n_out, std::vector<float>& inputs,
                       std::vector<float>& targets, ThreadPool* pool);

// Every field back into the records: weights, thresholds and their sums
// always; the last pair's activations and deltas when they are valid.
void write_back(const Layers& layers, bool activations, bool deltas, ThreadPool* pool);

}  // namespace quorvel::engine
