// Building a layered network by hand or loading one: the main menu's b.
#pragma once

#include <cstdint>

namespace quorvel {

struct Simulator;
struct Node;
struct Layer;

void enter_layers(Simulator& sim, int16_t& defined);
// One edge from `node` to every node of `layer`, with random weights.
void connect_node_to_layer(Simulator& sim, Node* node, Layer* layer);
void connect_all(Simulator& sim);
// Sizes the annealing matrices from layer_count and layer_sizes.
void alloc_layer_matrices(Simulator& sim, int16_t release_first);
// Entry (row, column) of the annealing matrix of layer pair `pair`.
float& annealing_entry(Simulator& sim, int pair, int row, int column);

}  // namespace quorvel
