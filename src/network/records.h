// The network records (layers, nodes, edges) and the training-set records,
// with their list disciplines and the small operations on them.
//
// Every edge sits in two lists, the out-list of its source and the in-list
// of its target, and a new edge goes to the head of both: every edge list
// runs newest first, and that is the order of every traversal.
//
// Records are never freed one by one. A network owns an arena of its
// records; unlinked nodes and edges stay valid as long as the network
// lives, and dropping the network releases them all at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel {

struct Node;

struct Edge {
  float weight = 0.0f;
  float prev_weight = 0.0f;
  float change = 0.0f;
  float prev_change = 0.0f;
  float grad = 0.0f;
  Node* source = nullptr;
  Node* target = nullptr;
  Edge* next_out = nullptr;
  Edge* next_in = nullptr;
};

struct Node {
  int16_t number = 0;
  int16_t layer = 0;
  float threshold = 0.0f;
  float activation = 0.0f;
  float delta = 0.0f;
  float threshold_grad = 0.0f;
  Node* next = nullptr;
  Edge* out_edges = nullptr;
  Edge* in_edges = nullptr;
};

struct Layer {
  int16_t number = 0;
  Node* first_node = nullptr;
  Layer* next = nullptr;
  Layer* prev = nullptr;
};

struct VectorValue {
  float value = 0.0f;
  VectorValue* next = nullptr;
};

struct TrainingPair {
  VectorValue* inputs = nullptr;
  VectorValue* outputs = nullptr;
  TrainingPair* next = nullptr;
};

// The records of one kind, in blocks that never move: every record stays
// where it was made until the store is cleared. The blocks grow from 64
// records to 65536, so a large network takes a few hundred allocations
// rather than one for every few records; a block's memory is touched only
// as its records are made.
template <class T>
class RecordStore {
  static_assert(std::is_trivially_destructible_v<T>, "records are dropped without destructors");

 public:
  RecordStore() = default;
  RecordStore(RecordStore&& other) noexcept { swap(other); }
  RecordStore& operator=(RecordStore&& other) noexcept {
    if (this != &other) {
      RecordStore dropped(std::move(other));
      swap(dropped);
    }
    return *this;
  }
  ~RecordStore() { clear(); }

  T* emplace_back() {
    if (used_ == room_) grow();
    ++size_;
    return ::new (static_cast<void*>(blocks_.back().first + used_++)) T{};
  }
  std::size_t size() const { return size_; }
  // Drops every record without allocating.
  void clear() noexcept {
    for (auto& [block, count] : blocks_) std::allocator<T>().deallocate(block, count);
    blocks_.clear();
    used_ = room_ = size_ = 0;
  }

 private:
  void grow() {
    const std::size_t count = room_ == 0 ? 64 : std::min<std::size_t>(2 * room_, 65536);
    blocks_.reserve(blocks_.size() + 1);  // so that the push below cannot throw
    blocks_.emplace_back(std::allocator<T>().allocate(count), count);
    room_ = count;
    used_ = 0;
  }
  void swap(RecordStore& other) noexcept {
    std::swap(blocks_, other.blocks_);
    std::swap(used_, other.used_);
    std::swap(room_, other.room_);
    std::swap(size_, other.size_);
  }

  std::vector<std::pair<T*, std::size_t>> blocks_;
  std::size_t used_ = 0;  // records made in the last block
  std::size_t room_ = 0;  // records the last block holds
  std::size_t size_ = 0;
};

// Threshold and activation of every new node.
constexpr float node_start_threshold = 0.0f;
constexpr float node_start_activation = 0.0f;

// A network in memory: the head of its layer list and the records it owns.
class Network {
 public:
  Layer* first_layer = nullptr;

  Layer* new_layer() { return layers_.emplace_back(); }
  Node* new_node() {
    Node* n = nodes_.emplace_back();
    n->threshold = node_start_threshold;
    n->activation = node_start_activation;
    return n;
  }
  Edge* new_edge() { return edges_.emplace_back(); }
  // Drops every record without allocating (a new Network allocates), so it
  // works when memory has run out.
  void clear() {
    first_layer = nullptr;
    edges_.clear();
    nodes_.clear();
    layers_.clear();
  }

 private:
  RecordStore<Layer> layers_;
  RecordStore<Node> nodes_;
  RecordStore<Edge> edges_;
};

// The values of a training set pair by pair in two arrays, as the file
// reader stores them beside the lists: the n_in inputs of each pair one
// after the other, and the n_out targets. The compiled engine takes its
// values from here instead of walking the lists.
struct PairRows {
  int n_in = 0;
  int n_out = 0;
  int pairs = 0;  // complete pairs in the arrays
  std::vector<float> inputs;
  std::vector<float> targets;
};

// A training set as its users read it: the pair list, and its values in
// rows when the set keeps them for every pair (null otherwise). Both null:
// no set.
struct TrainingView {
  const TrainingPair* pairs = nullptr;
  const PairRows* rows = nullptr;
};

// A training set: the head of its pair list and the records it owns.
class TrainingSet {
 public:
  TrainingPair* first = nullptr;
  // Filled by the file reader; empty for a set made otherwise.
  PairRows rows;

  TrainingPair* new_training_pair() { return pairs_.emplace_back(); }
  VectorValue* new_vector_value() { return values_.emplace_back(); }
  // The rows when they hold every pair of the list, else null.
  const PairRows* complete_rows() const {
    const size_t pairs = pairs_.size();
    const bool complete = rows.pairs > 0 && static_cast<size_t>(rows.pairs) == pairs &&
                          rows.inputs.size() == pairs * static_cast<size_t>(rows.n_in) &&
                          rows.targets.size() == pairs * static_cast<size_t>(rows.n_out);
    return complete ? &rows : nullptr;
  }
  TrainingView view() const { return {first, complete_rows()}; }
  // Drops every record without allocating.
  void clear() {
    first = nullptr;
    values_.clear();
    pairs_.clear();
    std::vector<float>().swap(rows.inputs);
    std::vector<float>().swap(rows.targets);
    rows.pairs = 0;
  }

 private:
  RecordStore<TrainingPair> pairs_;
  RecordStore<VectorValue> values_;
};

// Building and linking.
void make_layers(Network& net, int16_t n);
void add_nodes(Network& net, Layer* layer, int16_t n);
Edge* make_edge(Network& net, Node* source, Node* target);
void push_out_edge(Node* node, Edge* edge);
void push_in_edge(Node* node, Edge* edge);

// Lookups and counts.
Node* find_node(const Network& net, int layer_number, int node_number);
Layer* find_layer(const Network& net, int layer_number);
int16_t count_layers(const Network& net);
int16_t count_nodes(const Node* first);
Layer* last_layer(const Network& net);
// 0 when there is no network in memory.
int16_t count_input_nodes(const Network& net);
int16_t count_output_nodes(const Network& net);

// Unlinking; nothing is released. Each unlinks at most one edge of a node:
// the first in its list with the given other end.
void unlink_out_edge(Node* node, const Node* target);
void unlink_in_edge(Node* node, const Node* source);
// unlink_out_edge(n, target) for every node n of every layer but the last:
// a second edge to the target, or one from the last layer, stays linked.
void unlink_first_out_edge_to_in_layers_but_last(const Network& net, const Node* target);
// unlink_in_edge(n, source) for every node n of every layer but the first.
void unlink_first_in_edge_from_in_layers_but_first(const Network& net, const Node* source);

}  // namespace quorvel
