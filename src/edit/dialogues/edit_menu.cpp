// The edit and view menu and the two node dialogues.
#include <cstdint>

#include "console/menu.h"
#include "edit/dialogues/edit.h"
#include "edit/dialogues/edit_memory.h"
#include "edit/network_edits.h"
#include "network/construction.h"
#include "network/dialogues/network_dialogues.h"
#include "network/records.h"
#include "state/simulator.h"

namespace quorvel {

namespace {

void draw_edit_menu(Simulator& sim) {
  Console& con = sim.con;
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

const MenuCommand<Simulator> kEditCommands[] = {
    {.letter = 'n', .run = edit_add_node},      {.letter = 'r', .run = edit_remove_node},
    {.letter = 'e', .run = edit_add_edge},      {.letter = 'd', .run = edit_delete_edge},
    {.letter = 'c', .run = edit_change_weight}, {.letter = 'w', .run = view_weights},
    {.letter = 'a', .run = view_activations},   {.letter = 't', .run = view_training_set},
    {.letter = 'q', .leaves = true},
};

const Menu<Simulator> kEditMenu{kEditCommands, "Enter one of (", " "};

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
  con.pause_after_reply(18);
  return nullptr;
}

}  // namespace

void edit_menu(Simulator& sim) {
  Console& con = sim.con;
  if (!sim.network_defined()) {
    con.clear_screen();
    con.print_newlines(7);
    con.print_spaces(10);
    con.print("To 'Edit and View' a network has to be SPECIFIED ");
    con.print("in advance.\n");
    con.print_spaces(10);
    con.print("Choose 'b' in the main menu to specify a network.");
    con.pause(15);
    return;
  }
  kEditMenu.run(sim, con, draw_edit_menu);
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
    con.pause_after_reply(18);
    return;
  }
  if (const Status room = node_fits(layer); !room) {
    show_edit_refusal(sim, room.message());
    return;
  }
  Node* node = append_node(sim.net, layer);
  sim.unsaved_changes = true;

  con.print("\n\nDo you want the node to be fully connected? ");
  if (!con.ask_yes_no()) return;
  con.print("\nChange random weights range?");
  if (con.ask_yes_no()) {
    ask_random_interval(sim);
    // Text left after the upper limit (a limit that was not a number, say)
    // must not be taken as the menu's next command.
    con.wait_for_enter();
  }
  connect_new_node(sim.net, layer, node, [&] { return sim.random_weight(); });
}

void edit_remove_node(Simulator& sim) {
  Console& con = sim.con;
  con.print("Enter layer from where the node has to be removed:  ");
  Layer* layer = read_layer_number(sim);
  if (!layer || !layer->first_node) return;
  remove_last_node(sim.net, layer);
  sim.unsaved_changes = true;
}

}  // namespace quorvel
