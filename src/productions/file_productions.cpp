#include <cstdio>
#include <vector>

#include "console/pager.h"
#include "network/forward.h"
#include "network/records.h"
#include "productions/productions.h"
#include "productions/vector_io.h"
#include "shell/simulator.h"

namespace quorvel {

void productions_from_file(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (sim.production_open()) std::rewind(sim.production_fp.get());
  if (!sim.network_defined() || !sim.production_open()) {
    con.print_newlines(3);
    con.print("A NETWORK and a PRODUCTION file have to be SPECIFED\n");
    con.print("before doing productions from a file.");
    con.print_newlines(2);
    con.print("To specify a network choose 'b' at the main menu.");
    con.pause(17);
    return;
  }
  if (refuse_empty_layers(sim)) return;
  if (sim.recurrent_productions) {
    run_recurrent_productions(sim, false);
    return;
  }

  CharSource in = CharSource::of_file_blocks(sim.production_fp.get());
  Layer* inputs = sim.net.first_layer;
  const int count = count_nodes(inputs->first_node);
  std::vector<float> values;
  Pager pager(con, "\nMore productions coming, press 'enter':  ", kListingPageLines);
  pager.clearing();
  for (;;) {
    if (skip_white(in) == EOF) break;
    // A vector cut short by a word that is not a number is skipped with the
    // rest of its line; one cut short by the end of the file ends the run.
    Scan r = read_file_vector(in, count, values);
    if (r == Scan::end) break;
    if (r == Scan::mismatch) {
      skip_to_newline(in);
      continue;
    }

    con.print("Input vector:   ");
    pager.count(1);
    int column = 1;
    std::size_t i = 0;
    for (Node* node = inputs->first_node; node; node = node->next, ++i) {
      node->activation = values[i];
      con.printf("%8.5f", static_cast<double>(node->activation));
      save_value(sim, node->activation);
      if (wrap_rule_of_seven(sim, column, node->next != nullptr)) pager.count(1);
    }
    forward_pass(sim.net, sim.transfer());
    con.print("\nOutput vector:  ");
    save_text(sim, "\n");
    pager.count(1);
    column = 1;
    for (Node* node = last_layer(sim.net)->first_node; node; node = node->next) {
      con.printf("%8.5f", static_cast<double>(node->activation));
      save_value(sim, node->activation);
      if (wrap_rule_of_seven(sim, column, node->next != nullptr)) pager.count(1);
    }
    con.print_newlines(2);
    save_text(sim, "\n\n");
    skip_to_newline(in);
    if (pager.page_full()) {
      pager.next_page();
    } else {
      pager.count(1);
    }
  }
  con.pause(1, "To continue press 'Enter': ");
}

}  // namespace quorvel
