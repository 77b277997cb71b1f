// The edits the edit menu makes to a network's records: nodes are added
// at the end of their layer and only the last node of a layer is removed,
// so node numbers stay without gaps; edges join any two units.
#pragma once

#include "network/construction.h"
#include "network/records.h"

namespace quorvel {

// Adds a node at the end of `layer` and returns it. The layer holds fewer
// than INT16_MAX nodes.
Node* append_node(Network& net, Layer* layer);
// Connects `node` of `layer` to every node of the next layer, then every
// node of the previous layer to it, drawing the weights in that order.
void connect_new_node(Network& net, Layer* layer, Node* node, const WeightSource& weight);
// Takes the last node out of `layer` (nothing when the layer is empty).
// The node and its own edge lists stay allocated: an edge that the
// unlinks leave in place may still lead to it.
void remove_last_node(Network& net, Layer* layer);
// Takes the newest edge from `source` to `target` out of both its lists.
void delete_edge(Node* source, Node* target);
// The newest edge of `source` whose target has this layer and number.
Edge* find_out_edge(const Node* source, int target_layer, int target_number);

}  // namespace quorvel
