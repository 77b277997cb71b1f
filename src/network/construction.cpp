#include "network/construction.h"

namespace quorvel {

void connect_node_to_layer(Network& net, Node* node, Layer* layer, const WeightSource& weight) {
  for (Node* t = layer->first_node; t; t = t->next) {
    Edge* edge = make_edge(net, node, t);
    edge->weight = weight();
    edge->prev_weight = edge->weight;
  }
}

void connect_all(Network& net, const WeightSource& weight) {
  for (Layer* layer = net.first_layer; layer && layer->next; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      connect_node_to_layer(net, node, layer->next, weight);
    }
  }
}

}  // namespace quorvel
