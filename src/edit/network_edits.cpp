/*
 * Edits the linked layer, node and edge records in place: a node is appended first and connected
 * in a separate call, and a removed node's edges are unlinked before it leaves its layer's chain.
 */
#include "edit/network_edits.h"

#include <cassert>
#include <cstdint>

namespace quorvel {

Node* append_node(Network& net, Layer* layer) {
  assert(count_nodes(layer->first_node) < INT16_MAX);
  add_nodes(net, layer, 1);
  Node* node = layer->first_node;
  while (node->next) node = node->next;
  return node;
}

void connect_new_node(Network& net, Layer* layer, Node* node, const WeightSource& weight) {
  if (layer->next) connect_node_to_layer(net, node, layer->next, weight);
  if (layer->prev) {
    for (Node* s = layer->prev->first_node; s; s = s->next) make_edge(net, s, node)->weight = weight();
  }
}

void remove_last_node(Network& net, Layer* layer) {
  if (!layer->first_node) return;
  Node* before = nullptr;
  Node* node = layer->first_node;
  while (node->next) {
    before = node;
    node = node->next;
  }
  unlink_first_out_edge_to_in_layers_but_last(net, node);
  unlink_first_in_edge_from_in_layers_but_first(net, node);
  // `before` trails one node behind and stays null when the layer has a single node; the layer's
  // head must then be cleared instead of a `next`.
  if (before) {
    before->next = nullptr;
  } else {
    layer->first_node = nullptr;
  }
}

void delete_edge(Node* source, Node* target) {
  // Both lists run newest first, so both take out the same edge.
  unlink_in_edge(target, source);
  unlink_out_edge(source, target);
}

// Returns null when `source` has no such edge, so callers must check.
Edge* find_out_edge(const Node* source, int target_layer, int target_number) {
  for (Edge* e = source->out_edges; e; e = e->next_out) {
    if (e->target->layer == target_layer && e->target->number == target_number) return e;
  }
  return nullptr;
}

}  // namespace quorvel
