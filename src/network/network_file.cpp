#include "network/network_file.h"

#include <unordered_set>

#include "console/format.h"
#include "console/memory.h"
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

enum class EdgeLine { made, end_of_file, bad };

EdgeLine read_edge_line(Network& net, CharSource& in) {
  int16_t source_layer = 0, source_number = 0, target_number = 0, target_layer = 0;
  float weight = 0.0f;
  Scan first = scan_int16(in, source_layer);
  if (first == Scan::end) return EdgeLine::end_of_file;
  if (first != Scan::ok || scan_int16(in, source_number) != Scan::ok ||
      scan_float(in, weight) != Scan::ok || scan_int16(in, target_number) != Scan::ok ||
      scan_int16(in, target_layer) != Scan::ok) {
    return EdgeLine::bad;
  }
  Node* source = find_node(net, source_layer, source_number);
  Node* target = find_node(net, target_layer, target_number);
  if (!source || !target) return EdgeLine::bad;
  Edge* edge = make_edge(net, source, target);
  edge->weight = weight;
  skip_to_newline(in);
  return EdgeLine::made;
}

NetworkFile refused(NetworkFile& file, NetworkRead why) {
  file.status = why;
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
  file.message = growth.message();
  return refused(file, NetworkRead::no_memory);
}

}  // namespace

NetworkFile parse_network(CharSource& in, const NetworkHeader& start, memory::GrowthCheck* growth) {
  NetworkFile file;
  file.header = start;
  NetworkHeader& h = file.header;
  int16_t layer_count = 0;
  if (scan_int16(in, layer_count) != Scan::ok) return refused(file, NetworkRead::no_layer_count);
  if (layer_count < 1) return refused(file, NetworkRead::format_error);
  make_layers(file.net, layer_count);
  if (scan_float(in, h.eta) != Scan::ok || scan_float(in, h.alpha) != Scan::ok ||
      scan_int32(in, h.epochs_run) != Scan::ok || scan_int16(in, h.symmetric) != Scan::ok ||
      scan_float(in, h.amplitude) != Scan::ok || scan_float(in, h.eta_rate) != Scan::ok ||
      scan_float(in, h.eta_bound) != Scan::ok) {
    return refused(file, NetworkRead::format_error);
  }
  skip_to_newline(in);
  // The amplitude divides every net input: a file with M = 0 (or one that
  // is no finite number, or that this file format would save as 0) cannot
  // be used.
  if (!usable_amplitude(h.amplitude)) return refused(file, NetworkRead::format_error);
  for (Layer* layer = file.net.first_layer; layer; layer = layer->next) {
    int16_t n = 0;
    if (scan_int16(in, n) != Scan::ok || n < 0) return refused(file, NetworkRead::format_error);
    if (growth && !growth->add(static_cast<std::uint64_t>(n) * node_bytes())) return no_memory(file, *growth);
    add_nodes(file.net, layer, n);
    skip_to_newline(in);
    for (Node* node = layer->first_node; node; node = node->next) {
      if (!read_node_line(in, node, layer->number)) return refused(file, NetworkRead::format_error);
    }
  }
  skip_to_newline(in);
  for (;;) {
    if (growth && !growth->add(edge_bytes())) return no_memory(file, *growth);
    EdgeLine line = read_edge_line(file.net, in);
    if (line == EdgeLine::end_of_file) break;
    if (line == EdgeLine::bad) return refused(file, NetworkRead::format_error);
  }
  return file;
}

std::string network_file_text(const Network& net, const NetworkHeader& h) {
  std::string out;
  appendf(out, "%d ", count_layers(net));
  appendf(out, "%f %f %d %d %f %f %f\n", static_cast<double>(h.eta), static_cast<double>(h.alpha),
          h.epochs_run, h.symmetric, static_cast<double>(h.amplitude),
          static_cast<double>(h.eta_rate), static_cast<double>(h.eta_bound));
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    appendf(out, "%d\n", count_nodes(layer->first_node));
    for (Node* node = layer->first_node; node; node = node->next) {
      appendf(out, "%d  %d  %10.6f  %10.6f\n", node->layer, node->number,
              static_cast<double>(node->activation), static_cast<double>(node->threshold));
    }
  }
  // A node removed by the editor may still be the target of an edge left
  // in its source's list. Such an edge is not written: on reading it would
  // name a node that is not there, or one added later under that number.
  std::unordered_set<const Node*> in_network;
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) in_network.insert(node);
  }
  for (Layer* layer = net.first_layer; layer && layer->next; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->out_edges; e; e = e->next_out) {
        if (!in_network.count(e->target)) continue;
        appendf(out, "%d  %d  %f  %d  %d\n", layer->number, e->source->number,
                static_cast<double>(e->weight), e->target->number, e->target->layer);
      }
    }
  }
  return out;
}

}  // namespace quorvel
