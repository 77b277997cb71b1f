/*
 * Builds a layered network from the user's answers or has one loaded from a file.
 * build_or_load_network leads the dialogue: it offers to save the old network, discards it, then
 * loads or builds the new one. When building, enter_layers makes layers and nodes, and connect_all
 * adds edges if random weights were wanted. The annealing matrices come last, because their
 * dimensions are taken from the layer sizes kept in the simulator.
 */
#include "network/construction.h"

#include "network/network_file.h"
#include "network/records.h"
#include "shell/dialogues.h"
#include "shell/random.h"
#include "shell/simulator.h"

namespace quorvel {

// Reports through `defined`: 0 when the layer count is refused, 1 once each layer has its nodes.
void enter_layers(Simulator& sim, int16_t& defined) {
  Console& con = sim.con;
  con.print("\n\nEnter number of layers:  ");
  if (!con.read_int16(sim.layer_count)) {
    // A reply that is not a number builds nothing: drop it and abort.
    con.discard_word();
    sim.layer_count = 0;
  }
  con.print_newlines(1);
  if (sim.layer_count <= 0) {
    defined = 0;
    con.print("\nThere should be at least one layer, ABORTED.\n");
    con.print_newlines(22);
    con.print("Press 'enter' to continue:  ");
    con.wait_for_enter();
    con.wait_for_enter();
    return;
  }
  make_layers(sim.net, sim.layer_count);
  sim.layer_sizes.assign(static_cast<std::size_t>(sim.layer_count), 0);
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    for (;;) {
      con.printf("Number of nodes for layer No. %d:  ", layer->number);
      int16_t count = 0;
      if (!con.read_int16(count)) {
        // Not a number: drop the word so the question is not asked forever
        // on the same unread text.
        con.discard_word();
      }
      // An unreadable reply leaves `count` at 0, so it also ends up here and the question is
      // repeated.
      if (count < 1) {
        con.print("\nThere must be at least one node.\n\n");
        continue;
      }
      // Layers are numbered from 1, the sizes indexed from 0.
      sim.layer_sizes[static_cast<std::size_t>(layer->number - 1)] = count;
      add_nodes(sim.net, layer, count);
      break;
    }
  }
  defined = 1;
}

void connect_node_to_layer(Simulator& sim, Node* node, Layer* layer) {
  for (Node* t = layer->first_node; t; t = t->next) {
    Edge* edge = make_edge(sim.net, node, t);
    edge->weight = random_weight(sim);
    // A new edge starts with no difference between its current and previous weight.
    edge->prev_weight = edge->weight;
  }
}

void connect_all(Simulator& sim) {
  // The last layer has no successor, so a network of one layer gets no edges.
  for (Layer* layer = sim.net.first_layer; layer && layer->next; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      connect_node_to_layer(sim, node, layer->next);
    }
  }
}

// Makes one zeroed matrix for each pair of neighbouring layers, with a row per unit of the later
// layer and a column per unit of the earlier one, plus one each. Sizes 3 and 2 give pair 1 three
// rows and four columns, 12 entries. Pairs count from 1, so slot 0 stays empty.
void alloc_layer_matrices(Simulator& sim, int16_t release_first) {
  if (release_first) {
    sim.annealing_weights.clear();
    sim.annealing_columns.clear();
  }
  const int pairs = sim.layer_count > 1 ? sim.layer_count - 1 : 0;
  sim.annealing_weights.assign(static_cast<std::size_t>(pairs) + 1, {});
  sim.annealing_columns.assign(static_cast<std::size_t>(pairs) + 1, 0);
  for (int i = 1; i <= pairs; ++i) {
    const std::size_t rows = static_cast<std::size_t>(sim.layer_sizes[static_cast<std::size_t>(i)]) + 1;
    const std::size_t columns =
        static_cast<std::size_t>(sim.layer_sizes[static_cast<std::size_t>(i - 1)]) + 1;
    sim.annealing_weights[static_cast<std::size_t>(i)].assign(rows * columns, 0.0f);
    sim.annealing_columns[static_cast<std::size_t>(i)] = static_cast<int16_t>(columns);
  }
}

// Entries are stored row by row: with 4 columns, row 2, column 1 is element 9. `pair` must be at
// least 1, as slot 0 has no entries.
float& annealing_entry(Simulator& sim, int pair, int row, int column) {
  const std::size_t columns = static_cast<std::size_t>(sim.annealing_columns[static_cast<std::size_t>(pair)]);
  return sim.annealing_weights[static_cast<std::size_t>(pair)]
                              [static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column)];
}

void build_or_load_network(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (sim.network_defined) {
    con.printf("%s is in memory, do you want to save it? ", sim.network_name.c_str());
    if (con.ask_yes_no()) write_network_file(sim, sim.network_name);
  }
  // The old network is gone from here on, so the offer to save it has to come first.
  sim.net = Network();
  sim.network_defined = 0;
  con.clear_screen();
  con.print("Do you want to load network from file? ");
  if (con.ask_yes_no()) {
    load_network(sim);
  } else {
    con.print("\nDo you want random weights? ");
    if (con.ask_yes_no()) {
      ask_random_interval(sim);
      enter_layers(sim, sim.network_defined);
      // Without random weights the layers are left unconnected.
      if (sim.network_defined) connect_all(sim);
    } else {
      enter_layers(sim, sim.network_defined);
    }
    sim.network_name = sim.network_defined ? "unnamed" : "EMPTY";
    sim.epochs_run = 0;
  }
  if (sim.network_defined) {
    alloc_layer_matrices(sim, sim.annealing_weights_allocated);
    sim.annealing_weights_allocated = 1;
  }
  // A new network (or none): nothing unsaved, no error curve yet.
  sim.unsaved_changes = false;
  sim.error_curve.clear();
}

}  // namespace quorvel
