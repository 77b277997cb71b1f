// Building the edges of a layered network.
#pragma once

#include <functional>

#include "network/records.h"

namespace quorvel {

// Gives the weight of each new edge in turn.
using WeightSource = std::function<float()>;

// One edge from `node` to every node of `layer`, in the layer's order.
void connect_node_to_layer(Network& net, Node* node, Layer* layer, const WeightSource& weight);
// Every node of every layer connected to every node of the next layer,
// layers first to last and nodes in list order.
void connect_all(Network& net, const WeightSource& weight);

}  // namespace quorvel
