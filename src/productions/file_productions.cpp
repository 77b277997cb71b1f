#include <cstdio>
#include <optional>
#include <vector>

#include "console/pager.h"
#include "network/forward.h"
#include "network/records.h"
#include "productions/productions.h"
#include "productions/recall.h"
#include "productions/vector_io.h"
#include "shell/simulator.h"

namespace quorvel {

namespace {

// One production on the screen and in the save file: the input vector and
// the output vector, by the rule of seven, then an empty line.
void show_production(Simulator& sim, Pager& pager, const float* in, int n_in, const float* out, int n_out) {
  Console& con = sim.con;
  con.print("Input vector:   ");
  pager.count(1);
  int column = 1;
  for (int i = 0; i < n_in; ++i) {
    con.printf("%8.5f", static_cast<double>(in[i]));
    save_value(sim, in[i]);
    if (wrap_rule_of_seven(sim, column, i + 1 < n_in)) pager.count(1);
  }
  con.print("\nOutput vector:  ");
  save_text(sim, "\n");
  pager.count(1);
  column = 1;
  for (int j = 0; j < n_out; ++j) {
    con.printf("%8.5f", static_cast<double>(out[j]));
    save_value(sim, out[j]);
    if (wrap_rule_of_seven(sim, column, j + 1 < n_out)) pager.count(1);
  }
  con.print_newlines(2);
  save_text(sim, "\n\n");
  if (pager.page_full()) {
    pager.next_page();
  } else {
    pager.count(1);
  }
}

}  // namespace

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

  CharSource in = CharSource::of_file(sim.production_fp.get());
  Layer* inputs = sim.net.first_layer;
  const int count = count_nodes(inputs->first_node);
  Pager pager(con, "\nMore productions coming, press 'enter':  ", kListingPageLines);
  pager.clearing();
  // The vectors are read a batch at a time and recalled together; each is
  // then shown (and saved) as it would be alone.
  constexpr int kBatch = 1024;
  std::optional<Recall> recall;
  std::vector<float> values, batch, outputs;
  for (bool ended = false; !ended;) {
    int vectors = 0;
    batch.clear();
    while (vectors < kBatch) {
      if (skip_white(in) == EOF) {
        ended = true;
        break;
      }
      // A vector cut short by a word that is not a number is skipped with
      // the rest of its line; one cut short by the end of the file ends
      // the run.
      Scan r = read_file_vector(in, count, values);
      if (r == Scan::end) {
        ended = true;
        break;
      }
      skip_to_newline(in);
      if (r == Scan::mismatch) continue;
      batch.insert(batch.end(), values.begin(), values.end());
      ++vectors;
    }
    if (vectors == 0) continue;
    if (!recall) recall.emplace(sim.net, sim.transfer(), vectors);
    recall->run(batch, vectors, outputs);
    for (int v = 0; v < vectors; ++v) {
      show_production(sim, pager, batch.data() + static_cast<std::size_t>(v) * static_cast<std::size_t>(count), count,
                      outputs.data() + static_cast<std::size_t>(v) * static_cast<std::size_t>(recall->outputs()),
                      recall->outputs());
    }
  }
  con.pause(1, "To continue press 'Enter': ");
}

}  // namespace quorvel
