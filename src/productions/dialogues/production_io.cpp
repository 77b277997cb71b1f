/*
 * Provides the steps the production dialogues share: saving text and values, breaking rows on the
 * screen, reading typed vectors and refusing empty layers. The save functions do nothing while
 * saving is off, so callers need no test of their own. The wrap rules keep their position in the
 * caller's column, which has to be started afresh for each vector.
 */
#include "productions/dialogues/production_io.h"

#include <cstdio>

#include "network/records.h"
#include "state/simulator.h"

namespace quorvel {

void save_text(Simulator& sim, const char* text) {
  if (sim.save_productions()) std::fputs(text, sim.production_save_fp.get());
}

void save_value(Simulator& sim, float value) {
  if (sim.save_productions()) std::fprintf(sim.production_save_fp.get(), " %8.5f", static_cast<double>(value));
}

void flush_save_at_terminal(Simulator& sim) {
  if (sim.save_productions() && sim.con.interactive()) std::fflush(sim.production_save_fp.get());
}

bool wrap_rule_of_seven(Simulator& sim, int& column, bool more_follow) {
  bool wrapped = false;
  if (column >= 7 && more_follow) {
    sim.con.print("\n");
    // Sixteen spaces match the width of the "output vector:  " label.
    sim.con.print_spaces(16);
    save_text(sim, "\n");
    column = 0;
    wrapped = true;
  }
  // Runs after a wrap too, so column goes from 0 to 1 for the next value.
  ++column;
  return wrapped;
}

void wrap_rule_of_eight(Simulator& sim, int& column) {
  // Starting from 0, seven calls bring column to 7 and the eighth wraps. The reset leaves it at 0,
  // so the next row also holds eight.
  if (column > 6) {
    sim.con.print("\n");
    sim.con.print_spaces(16);
    column = 0;
  } else {
    ++column;
  }
}

void read_typed_vector(Simulator& sim, Node* first) {
  int column = 0;
  for (Node* node = first; node; node = node->next) {
    float value = 0.0f;
    while (!sim.con.read_float(value)) sim.con.discard_word();
    node->activation = value;
    save_value(sim, value);
    wrap_rule_of_eight(sim, column);
  }
}

bool refuse_empty_layers(Simulator& sim) {
  // A missing network counts as 0 nodes and is refused as well.
  if (count_input_nodes(sim.net) > 0 && count_output_nodes(sim.net) > 0) return false;
  Console& con = sim.con;
  con.print_newlines(3);
  con.print("No productions possible: the first or the last layer has no nodes.\n");
  con.pause(20);
  return true;
}

}  // namespace quorvel
