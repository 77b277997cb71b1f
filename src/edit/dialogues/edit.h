// The edit and view menu: editing nodes and edges by hand, and the listing
// screens of the weights, the activations and the training set.
#pragma once

namespace quorvel {

struct Simulator;

// The main menu's e.
void edit_menu(Simulator& sim);

// Nodes: a node is always added at the end of its layer and only the last
// node of a layer is removed, so node numbers stay without gaps.
void edit_add_node(Simulator& sim);     // n
void edit_remove_node(Simulator& sim);  // r

// Edges between any two units, named by layer and node number.
void edit_add_edge(Simulator& sim);       // e
void edit_delete_edge(Simulator& sim);    // d
void edit_change_weight(Simulator& sim);  // c

// Listings.
void view_weights(Simulator& sim);       // w
void view_activations(Simulator& sim);   // a
void view_training_set(Simulator& sim);  // t

}  // namespace quorvel
