#include "network/network_file.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/format.h"
#include "base/memory.h"
#include "base/number_text.h"
#include "base/threads.h"
#include "network/footprint.h"
#include "network/forward.h"

namespace quorvel {

namespace {

// Reads one node line: layer, number, activation, threshold. A line that
// places the node in another layer than the one being read is refused: the
// network would be saved with edges naming that other layer, and so could
// not be read back.
bool read_node_line(CharSource& in, Node* node, int16_t layer_number) {
  int16_t layer = 0;
  int16_t number = 0;
  float activation = 0.0f;
  float threshold = 0.0f;
  if (scan_int16(in, layer) != Scan::ok || scan_int16(in, number) != Scan::ok ||
      scan_float(in, activation) != Scan::ok || scan_float(in, threshold) != Scan::ok ||
      layer != layer_number) {
    return false;
  }
  node->layer = layer;
  node->number = number;
  node->activation = activation;
  node->threshold = threshold;
  skip_to_newline(in);
  return true;
}

// The nodes an edge line may name, by layer and node number: for each pair
// the node the search along the layer's list finds, the first in list
// order with that number (a file may repeat a number within a layer).
class NodesByNumber {
 public:
  // Indexes the layers of a network numbered 1, 2, ... in list order.
  explicit NodesByNumber(const Network& net) {
    for (Layer* layer = net.first_layer; layer; layer = layer->next) {
      assert(layer->number == static_cast<int>(layers_.size()) + 1);
      layers_.push_back(index_layer(layer));
    }
  }

  Node* find(int layer_number, int node_number) const {
    if (layer_number < 1 || layer_number > static_cast<int>(layers_.size())) return nullptr;
    const LayerIndex& layer = layers_[static_cast<std::size_t>(layer_number - 1)];
    if (!layer.sparse.empty()) {
      auto it = layer.sparse.find(node_number);
      return it == layer.sparse.end() ? nullptr : it->second;
    }
    const long slot = static_cast<long>(node_number) - layer.lowest;
    if (slot < 0 || slot >= static_cast<long>(layer.dense.size())) return nullptr;
    return layer.dense[static_cast<std::size_t>(slot)];
  }

 private:
  // Numbers lowest, lowest + 1, ... in a table when they are about as many
  // as the nodes (the usual 1 to n); otherwise in a hash map.
  struct LayerIndex {
    int lowest = 0;
    std::vector<Node*> dense;
    std::unordered_map<int, Node*> sparse;
  };

  static LayerIndex index_layer(const Layer* layer) {
    LayerIndex index;
    if (!layer->first_node) return index;
    int lowest = layer->first_node->number;
    int highest = lowest;
    long count = 0;
    for (Node* n = layer->first_node; n; n = n->next, ++count) {
      lowest = std::min<int>(lowest, n->number);
      highest = std::max<int>(highest, n->number);
    }
    const long span = static_cast<long>(highest) - lowest + 1;
    if (span <= 2 * count + 8) {
      index.lowest = lowest;
      index.dense.assign(static_cast<std::size_t>(span), nullptr);
      for (Node* n = layer->first_node; n; n = n->next) {
        Node*& slot = index.dense[static_cast<std::size_t>(n->number - lowest)];
        if (!slot) slot = n;
      }
    } else {
      for (Node* n = layer->first_node; n; n = n->next) index.sparse.try_emplace(n->number, n);
    }
    return index;
  }

  std::vector<LayerIndex> layers_;
};

enum class EdgeLine { made, end_of_file, bad };

// An edge line in its usual form, "1  2  -0.123456  3  2" and the rest of
// the line up to its line end, read straight from the window: the fields
// as the scanner reads them, each a plain integer or decimal after white
// space. False, with nothing read, for any other line, or one that is not
// wholly in the window: the scanner reads that one.
bool fast_edge_line(CharSource& in, int16_t& source_layer, int16_t& source_number, float& weight,
                    int16_t& target_number, int16_t& target_layer) {
  const std::string_view w = in.window(256);
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < w.size() && is_blank_char(w[i])) ++i;
  };
  auto integer = [&](int16_t& field) {
    blanks();
    long long v = 0;
    std::size_t length = 0;
    if (!read_plain_integer(w.substr(i), false, v, length)) return false;
    field = wrap_int16(v);
    i += length;
    return true;
  };
  if (!integer(source_layer) || !integer(source_number)) return false;
  blanks();
  std::size_t length = 0;
  if (read_plain_float(w.substr(i), false, weight, length) == FloatForm::other) return false;
  i += length;
  if (!integer(target_number) || !integer(target_layer)) return false;
  const void* line_end = std::memchr(w.data() + i, '\n', w.size() - i);
  if (!line_end) return false;
  in.advance(static_cast<std::size_t>(static_cast<const char*>(line_end) - w.data()));
  return true;
}

EdgeLine read_edge_line(Network& net, const NodesByNumber& nodes, CharSource& in) {
  int16_t source_layer = 0, source_number = 0, target_number = 0, target_layer = 0;
  float weight = 0.0f;
  if (fast_edge_line(in, source_layer, source_number, weight, target_number, target_layer)) {
    Node* source = nodes.find(source_layer, source_number);
    Node* target = nodes.find(target_layer, target_number);
    if (!source || !target) return EdgeLine::bad;
    make_edge(net, source, target)->weight = weight;
    return EdgeLine::made;
  }
  Scan first = scan_int16(in, source_layer);
  if (first == Scan::end) return EdgeLine::end_of_file;
  if (first != Scan::ok || scan_int16(in, source_number) != Scan::ok ||
      scan_float(in, weight) != Scan::ok || scan_int16(in, target_number) != Scan::ok ||
      scan_int16(in, target_layer) != Scan::ok) {
    return EdgeLine::bad;
  }
  Node* source = nodes.find(source_layer, source_number);
  Node* target = nodes.find(target_layer, target_number);
  if (!source || !target) return EdgeLine::bad;
  Edge* edge = make_edge(net, source, target);
  edge->weight = weight;
  skip_to_newline(in);
  return EdgeLine::made;
}

NetworkFile refused(NetworkFile& file, Status::Kind why, std::string message = {}) {
  file.status = Status::failed(why, std::move(message));
  file.net.clear();
  return std::move(file);
}

// "%d" into the 32-bit count of epochs run: the value wraps modulo 2^32,
// as it does into an int. Counts written by earlier versions were 16-bit
// and read the same.
Scan scan_int32(CharSource& in, int32_t& value) {
  long long v = 0;
  const Scan r = scan_integer(in, v);
  if (r == Scan::ok) value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
  return r;
}

NetworkFile no_memory(NetworkFile& file, const memory::GrowthCheck& growth) {
  return refused(file, Status::Kind::no_memory, growth.message());
}

}  // namespace

NetworkFile parse_network(CharSource& in, const NetworkHeader& start, memory::GrowthCheck* growth) {
  NetworkFile file;
  file.header = start;
  NetworkHeader& h = file.header;
  int16_t layer_count = 0;
  if (scan_int16(in, layer_count) != Scan::ok) return refused(file, Status::Kind::no_number);
  if (layer_count < 1) return refused(file, Status::Kind::format);
  make_layers(file.net, layer_count);
  if (scan_float(in, h.eta) != Scan::ok || scan_float(in, h.alpha) != Scan::ok ||
      scan_int32(in, h.epochs_run) != Scan::ok || scan_int16(in, h.symmetric) != Scan::ok ||
      scan_float(in, h.amplitude) != Scan::ok || scan_float(in, h.eta_rate) != Scan::ok ||
      scan_float(in, h.eta_bound) != Scan::ok) {
    return refused(file, Status::Kind::format);
  }
  skip_to_newline(in);
  // The amplitude divides every net input: a file with M = 0 (or one that
  // is no finite number, or that this file format would save as 0) cannot
  // be used.
  if (!usable_amplitude(h.amplitude)) return refused(file, Status::Kind::format);
  for (Layer* layer = file.net.first_layer; layer; layer = layer->next) {
    int16_t n = 0;
    if (scan_int16(in, n) != Scan::ok || n < 0) return refused(file, Status::Kind::format);
    if (growth && !growth->add(static_cast<std::uint64_t>(n) * node_bytes())) return no_memory(file, *growth);
    add_nodes(file.net, layer, n);
    skip_to_newline(in);
    for (Node* node = layer->first_node; node; node = node->next) {
      if (!read_node_line(in, node, layer->number)) return refused(file, Status::Kind::format);
    }
  }
  skip_to_newline(in);
  const NodesByNumber nodes(file.net);
  for (;;) {
    if (growth && !growth->add(edge_bytes())) return no_memory(file, *growth);
    EdgeLine line = read_edge_line(file.net, nodes, in);
    if (line == EdgeLine::end_of_file) break;
    if (line == EdgeLine::bad) return refused(file, Status::Kind::format);
  }
  return file;
}

namespace {

// One line of the file, put together number by number and then appended
// to the text whole.
class Line {
 public:
  Line& text(std::string_view s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
    return *this;
  }
  Line& number(long v) {
    p_ = write_int(p_, v);
    return *this;
  }
  Line& fixed(float v, int width = 0) {
    p_ = write_fixed6(p_, v, width);
    return *this;
  }
  void end_to(std::string& out) {
    *p_++ = '\n';
    assert(p_ <= line_ + sizeof line_);
    out.append(line_, static_cast<std::size_t>(p_ - line_));
    p_ = line_;
  }

 private:
  // Up to eight numbers and their separators.
  char line_[16 * kNumberRoom];
  char* p_ = line_;
};

// The nodes of a network, for asking whether an edge's target is one of
// them: open addressing on the node's address.
class NodeSet {
 public:
  explicit NodeSet(std::size_t count) : slots_(std::bit_ceil(2 * count + 2), nullptr), mask_(slots_.size() - 1) {}
  void insert(const Node* node) {
    std::size_t i = slot_of(node);
    while (slots_[i] && slots_[i] != node) i = (i + 1) & mask_;
    slots_[i] = node;
  }
  bool contains(const Node* node) const {
    for (std::size_t i = slot_of(node); slots_[i]; i = (i + 1) & mask_) {
      if (slots_[i] == node) return true;
    }
    return false;
  }

 private:
  std::size_t slot_of(const Node* node) const {
    return static_cast<std::size_t>((reinterpret_cast<uintptr_t>(node) * 0x9e3779b97f4a7c15ull) >> 32) & mask_;
  }
  std::vector<const Node*> slots_;
  std::size_t mask_;
};

}  // namespace

namespace {

// The edge lines of a run of source nodes.
struct EdgeSources {
  std::vector<const Node*> nodes;   // every node of every layer but the last, in file order
  std::vector<int16_t> layers;      // the layer number of each
  std::vector<std::size_t> before;  // edges of the nodes before each (and all, at the end)
};

void append_edge_lines(std::string& out, const EdgeSources& sources, std::size_t from, std::size_t to,
                       const NodeSet& in_network) {
  Line line;
  for (std::size_t i = from; i < to; ++i) {
    const Node* node = sources.nodes[i];
    for (const Edge* e = node->out_edges; e; e = e->next_out) {
      if (!in_network.contains(e->target)) continue;
      line.number(sources.layers[i]).text("  ").number(e->source->number).text("  ").fixed(e->weight).text("  ");
      line.number(e->target->number).text("  ").number(e->target->layer).end_to(out);
    }
  }
}

// The text is handed on in pieces of about this size: the header and node
// lines, and, written by one thread, the edge lines.
constexpr std::size_t kPieceBytes = std::size_t{4} << 20;
// Past this many edges the edge lines are written by several threads, in
// rounds: each thread makes the lines of a run of about kPieceEdges edges,
// and the round's pieces are handed on in order before the next is made.
constexpr std::size_t kEdgesForThreads = 100000;
constexpr std::size_t kPieceEdges = std::size_t{1} << 17;
constexpr unsigned kMostThreads = 8;

unsigned edge_line_threads(std::size_t edges) {
  if (edges < kEdgesForThreads) return 1;
  auto threads = static_cast<std::uint64_t>(std::clamp(allowed_threads(), 1, static_cast<int>(kMostThreads)));
  // Under an address-space limit each thread's stack and allocator arena
  // (72 MB of it) count too: no more threads than leave room for as much
  // again.
  if (memory::address_space_limited()) {
    threads = std::min(threads, 1 + memory::available_bytes() / (std::uint64_t{144} << 20));
  }
  return static_cast<unsigned>(threads);
}

// The first source node at or after `from` before which `edges` edges of
// the nodes from `from` on have been passed (the end when there are fewer).
std::size_t node_after_edges(const EdgeSources& sources, std::size_t from, std::size_t edges) {
  const auto last = sources.before.end() - 1;
  const auto at = std::lower_bound(sources.before.begin() + static_cast<std::ptrdiff_t>(from), last,
                                   sources.before[from] + edges);
  return static_cast<std::size_t>(at - sources.before.begin());
}

// Makes the edge lines of the source nodes [from, to) into `pieces`, one
// run of about equal edges for each, the runs on threads of their own but
// the first, which the caller makes.
void make_round(std::vector<std::string>& pieces, const EdgeSources& sources, std::size_t from, std::size_t to,
                const NodeSet& in_network) {
  const std::size_t threads = pieces.size();
  const std::size_t edges = sources.before[to] - sources.before[from];
  std::vector<std::size_t> bounds{from};
  for (std::size_t t = 1; t < threads; ++t) {
    bounds.push_back(std::clamp(node_after_edges(sources, from, edges / threads * t), bounds.back(), to));
  }
  bounds.push_back(to);
  std::vector<std::exception_ptr> failures(threads);
  auto run = [&](std::size_t t) {
    try {
      pieces[t].clear();
      pieces[t].reserve((sources.before[bounds[t + 1]] - sources.before[bounds[t]]) * 32);
      append_edge_lines(pieces[t], sources, bounds[t], bounds[t + 1], in_network);
    } catch (...) {
      failures[t] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  std::vector<std::size_t> inline_runs{0};
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      workers.emplace_back(run, t);
    } catch (const std::system_error&) {
      inline_runs.push_back(t);  // no thread to be had: this run here
    }
  }
  for (std::size_t t : inline_runs) run(t);
  for (std::thread& w : workers) w.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Hands on `out` (the header and node lines, and on one thread the edge
// lines as they are made) and then the rest of the edge lines.
bool put_edge_lines(std::string& out, const EdgeSources& sources, const NodeSet& in_network, const TextSink& put) {
  const std::size_t nodes = sources.nodes.size();
  const unsigned threads = edge_line_threads(sources.before.back());
  if (threads == 1) {
    for (std::size_t i = 0; i < nodes; ++i) {
      append_edge_lines(out, sources, i, i + 1, in_network);
      if (out.size() >= kPieceBytes) {
        if (!put(out)) return false;
        out.clear();
      }
    }
    return out.empty() || put(out);
  }
  if (!out.empty() && !put(out)) return false;
  std::vector<std::string> pieces(threads);
  for (std::size_t from = 0; from < nodes;) {
    // At least one node a round, however many edges it has.
    const std::size_t to = std::max(from + 1, node_after_edges(sources, from, threads * kPieceEdges));
    make_round(pieces, sources, from, to, in_network);
    for (const std::string& piece : pieces) {
      if (!piece.empty() && !put(piece)) return false;
    }
    from = to;
  }
  return true;
}

}  // namespace

bool write_network_text(const Network& net, const NetworkHeader& h, const TextSink& put) {
  // The numbers are written as "%d", "%f" and "%10.6f" write them.
  std::string out;
  Line line;
  line.number(count_layers(net)).text(" ").fixed(h.eta).text(" ").fixed(h.alpha).text(" ");
  line.number(h.epochs_run).text(" ").number(h.symmetric).text(" ").fixed(h.amplitude).text(" ");
  line.fixed(h.eta_rate).text(" ").fixed(h.eta_bound).end_to(out);
  // A node removed by the editor may still be the target of an edge left
  // in its source's list. Such an edge is not written: on reading it would
  // name a node that is not there, or one added later under that number.
  std::size_t nodes = 0;
  EdgeSources sources;
  sources.before.push_back(0);
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      ++nodes;
      if (!layer->next) continue;
      std::size_t edges = 0;
      for (Edge* e = node->out_edges; e; e = e->next_out) ++edges;
      sources.nodes.push_back(node);
      sources.layers.push_back(layer->number);
      sources.before.push_back(sources.before.back() + edges);
    }
  }
  NodeSet in_network(nodes);
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) in_network.insert(node);
  }
  // Room for lines of the usual length ("1  1  -0.123456  1  2"), up to a
  // piece and a line.
  out.reserve(std::min(64 + nodes * 40 + sources.before.back() * 32, kPieceBytes + 16 * kNumberRoom));
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    line.number(count_nodes(layer->first_node)).end_to(out);
    for (Node* node = layer->first_node; node; node = node->next) {
      line.number(node->layer).text("  ").number(node->number).text("  ");
      line.fixed(node->activation, 10).text("  ").fixed(node->threshold, 10).end_to(out);
      if (out.size() >= kPieceBytes) {
        if (!put(out)) return false;
        out.clear();
      }
    }
  }
  return put_edge_lines(out, sources, in_network, put);
}

std::string network_file_text(const Network& net, const NetworkHeader& header) {
  std::string text;
  write_network_text(net, header, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace quorvel
