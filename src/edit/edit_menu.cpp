// The edit and view menu and the two node dialogues.
#include <cstdint>
#include <cstring>

#include "edit/edit.h"
#include "network/construction.h"
#include "network/records.h"
#include "shell/dialogues.h"
#include "shell/random.h"
#include "shell/session.h"
#include "shell/simulator.h"

namespace quorvel {

namespace {

void draw_edit_menu(Console& con) {
  con.clear_screen();
  con.print_newlines(5);
  con.print("                      EDIT and VIEW MENU");
  con.print_newlines(3);
  con.print("       (n)  Add a node                ");
  con.print("  (w)  View synaptic weights\n");
  con.print("       (r)  Remove a node             ");
  con.print("  (a)  View activations and thresholds\n");
  con.print("       (e)  Add an edge               ");
  con.print("  (t)  View training set\n");
  con.print("       (d)  Delete an edge\n");
  con.print("       (c)  Change edge's weight\n");
  con.print("       (q)  Quit\n");
  con.print_newlines(9);
  con.print("Enter command letter:  ");
}

// Reads the layer number of a node dialogue. Returns the layer, or null
// after showing the out-of-range message and its pause; a reply that is not
// a number counts as out of range.
Layer* read_layer_number(Simulator& sim) {
  Console& con = sim.con;
  int16_t number = 0;
  const bool read = con.read_int16(number);
  const int16_t layers = count_layers(sim.net);
  if (read && number >= 1 && number <= layers) {
    if (Layer* layer = find_layer(sim.net, number)) return layer;
  }
  con.print_newlines(4);
  con.printf("There are only %d layers in the ", layers);
  con.print("network, try again.");
  con.print_newlines(18);
  con.print("Press 'enter' to continue:  ");
  con.wait_for_enter();  // the rest of the line typed with the number
  con.wait_for_enter();
  return nullptr;
}

}  // namespace

void edit_menu(Simulator& sim) {
  Console& con = sim.con;
  if (!sim.network_defined) {
    con.clear_screen();
    con.print_newlines(7);
    con.print_spaces(10);
    con.print("To 'Edit and View' a network has to be SPECIFIED ");
    con.print("in advance.\n");
    con.print_spaces(10);
    con.print("Choose 'b' in the main menu to specify a network.");
    con.print_newlines(15);
    con.print("Press 'enter' to continue:  ");
    con.wait_for_enter();
    return;
  }
  for (;;) {
    draw_edit_menu(con);
    char letter = con.read_command_letter();
    while (letter == '\0' || !std::strchr("nredcwatq", letter)) {
      con.print("Enter one of (n r e d c w a t q):  ");
      letter = con.read_command_letter();
    }
    switch (letter) {
      case 'n': edit_add_node(sim); break;
      case 'r': edit_remove_node(sim); break;
      case 'e': edit_add_edge(sim); break;
      case 'd': edit_delete_edge(sim); break;
      case 'c': edit_change_weight(sim); break;
      case 'w': view_weights(sim); break;
      case 'a': view_activations(sim); break;
      case 't': view_training_set(sim); break;
      case 'q': return;
    }
  }
}

void edit_add_node(Simulator& sim) {
  Console& con = sim.con;
  con.print("Enter layer number for new node:  ");
  Layer* layer = read_layer_number(sim);
  if (!layer) return;
  // Node numbers and counts are 16-bit: a layer holds at most 32767 nodes.
  if (count_nodes(layer->first_node) == INT16_MAX) {
    con.print_newlines(4);
    con.printf("Layer %d holds %d nodes, the most a layer can hold; no node was added.", layer->number,
               INT16_MAX);
    con.print_newlines(18);
    con.print("Press 'enter' to continue:  ");
    con.wait_for_enter();  // the rest of the line typed with the number
    con.wait_for_enter();
    return;
  }
  add_nodes(sim.net, layer, 1);
  mark_unsaved(sim);
  Node* node = layer->first_node;
  while (node->next) node = node->next;

  con.print("\n\nDo you want the node to be fully connected? ");
  if (!con.ask_yes_no()) return;
  con.print("\nChange random weights range?");
  if (con.ask_yes_no()) {
    ask_random_interval(sim);
    // Text left after the upper limit (a limit that was not a number, say)
    // must not be taken as the menu's next command.
    con.wait_for_enter();
  }
  // Outgoing edges first, then incoming ones: the weights are drawn in
  // that order.
  if (layer->next) connect_node_to_layer(sim, node, layer->next);
  if (layer->prev) {
    for (Node* s = layer->prev->first_node; s; s = s->next) {
      Edge* edge = make_edge(sim.net, s, node);
      edge->weight = random_weight(sim);
    }
  }
}

void edit_remove_node(Simulator& sim) {
  Console& con = sim.con;
  con.print("Enter layer from where the node has to be removed:  ");
  Layer* layer = read_layer_number(sim);
  if (!layer || !layer->first_node) return;
  Node* before = nullptr;
  Node* node = layer->first_node;
  while (node->next) {
    before = node;
    node = node->next;
  }
  // The node and its own edge lists stay allocated: an edge that the
  // unlinks leave in place may still lead to it.
  unlink_out_edges_to(sim.net, node);
  unlink_in_edges_from(sim.net, node);
  mark_unsaved(sim);
  if (before) {
    before->next = nullptr;
  } else {
    layer->first_node = nullptr;
  }
}

}  // namespace quorvel
