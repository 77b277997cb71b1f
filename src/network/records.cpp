/*
 * Builds and edits the linked lists that make up a network: layers chained both ways, nodes
 * chained within a layer, and edges hung on both of their end nodes. A network is built in that
 * order, because add_nodes needs a layer and make_edge needs two nodes. Lookups and counts walk
 * the lists from the head each time and give null or 0 when they find nothing. Each unlink
 * function changes just one of an edge's two lists, so taking an edge out completely needs both
 * kinds.
 */
#include "network/records.h"

namespace quorvel {

// Expects a network without layers: the first layer made replaces net.first_layer, so an earlier
// chain would no longer be reachable. With n = 3 the layers are numbered 1, 2 and 3; with n = 0
// nothing changes.
void make_layers(Network& net, int16_t n) {
  Layer* previous = nullptr;
  for (int i = 1; i <= n; ++i) {
    Layer* layer = net.new_layer();
    layer->number = static_cast<int16_t>(i);
    if (previous) {
      previous->next = layer;
      layer->prev = previous;
    } else {
      net.first_layer = layer;
    }
    previous = layer;
  }
}

void add_nodes(Network& net, Layer* layer, int16_t n) {
  Node* last = nullptr;
  int count = 0;
  // One walk finds both the tail to append to and the count that numbering continues from: with 3
  // nodes present and n = 2, the new ones become 4 and 5.
  for (Node* p = layer->first_node; p; p = p->next) {
    last = p;
    ++count;
  }
  for (int i = 0; i < n; ++i) {
    Node* node = net.new_node();
    if (last) {
      last->next = node;
    } else {
      layer->first_node = node;
    }
    last = node;
    ++count;
    node->number = static_cast<int16_t>(count);
    node->layer = layer->number;
  }
}

void push_out_edge(Node* node, Edge* edge) {
  edge->next_out = node->out_edges;
  node->out_edges = edge;
}

void push_in_edge(Node* node, Edge* edge) {
  edge->next_in = node->in_edges;
  node->in_edges = edge;
}

// Does not look for an existing edge between the two nodes, so a repeated call adds a parallel
// one.
Edge* make_edge(Network& net, Node* source, Node* target) {
  Edge* edge = net.new_edge();
  edge->target = target;
  edge->source = source;
  push_in_edge(target, edge);
  push_out_edge(source, edge);
  return edge;
}

Layer* find_layer(const Network& net, int layer_number) {
  for (Layer* l = net.first_layer; l; l = l->next) {
    if (l->number == layer_number) return l;
  }
  return nullptr;
}

Node* find_node(const Network& net, int layer_number, int node_number) {
  // Node numbers restart at 1 in each layer, so the layer must be found first.
  Layer* layer = find_layer(net, layer_number);
  if (!layer) return nullptr;
  for (Node* n = layer->first_node; n; n = n->next) {
    if (n->number == node_number) return n;
  }
  return nullptr;
}

int16_t count_layers(const Network& net) {
  int16_t count = 0;
  for (Layer* l = net.first_layer; l; l = l->next) ++count;
  return count;
}

int16_t count_nodes(const Node* first) {
  int16_t count = 0;
  for (const Node* n = first; n; n = n->next) ++count;
  return count;
}

Layer* last_layer(const Network& net) {
  Layer* l = net.first_layer;
  while (l && l->next) l = l->next;
  return l;
}

int16_t count_input_nodes(const Network& net) {
  return net.first_layer ? count_nodes(net.first_layer->first_node) : 0;
}

int16_t count_output_nodes(const Network& net) {
  Layer* last = last_layer(net);
  return last ? count_nodes(last->first_node) : 0;
}

void unlink_out_edge(Node* node, const Node* target) {
  Edge* previous = nullptr;
  // The loop header moves previous along on continue too, keeping it one edge behind e. With the
  // list C, B, A and B matching, C's next_out becomes A; a match at the head moves node->out_edges
  // instead.
  for (Edge* e = node->out_edges; e; previous = e, e = e->next_out) {
    if (e->target != target) continue;
    if (previous) {
      previous->next_out = e->next_out;
    } else {
      node->out_edges = e->next_out;
    }
    return;
  }
}

void unlink_in_edge(Node* node, const Node* source) {
  Edge* previous = nullptr;
  for (Edge* e = node->in_edges; e; previous = e, e = e->next_in) {
    if (e->source != source) continue;
    if (previous) {
      previous->next_in = e->next_in;
    } else {
      node->in_edges = e->next_in;
    }
    return;
  }
}

void unlink_first_out_edge_to_in_layers_but_last(const Network& net, const Node* target) {
  // Testing l->next stops the walk before the last layer, so a network of one layer is left alone.
  for (Layer* l = net.first_layer; l && l->next; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) unlink_out_edge(n, target);
  }
}

void unlink_first_in_edge_from_in_layers_but_first(const Network& net, const Node* source) {
  // The loop starts from first_layer->next, which cannot be read without a first layer.
  if (!net.first_layer) return;
  for (Layer* l = net.first_layer->next; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) unlink_in_edge(n, source);
  }
}

}  // namespace quorvel
