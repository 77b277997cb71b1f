#include <cstdio>
#include <optional>
#include <vector>

#include "console/pager.h"
#include "network/forward.h"
#include "network/records.h"
#include "productions/productions.h"
#include "productions/recall.h"
#include "productions/value_text.h"
#include "productions/vector_io.h"
#include "shell/simulator.h"

namespace quorvel {

namespace {

// One vector by the rule of seven, the screen's text and the save file's
// (each value " %8.5f" there): after the 7th, 14th, ... value, when more
// follow, the screen continues under the first value and the save file
// starts a new line. Returns the screen lines it wrapped to.
int append_rule_of_seven(std::string& screen, std::string* save, const float* values, int n) {
  int wrapped = 0;
  int column = 1;
  for (int i = 0; i < n; ++i) {
    append_fixed5(screen, values[i]);
    if (save) {
      *save += ' ';
      append_fixed5(*save, values[i]);
    }
    if (column >= 7 && i + 1 < n) {
      screen += '\n';
      screen.append(16, ' ');
      if (save) *save += '\n';
      column = 0;
      ++wrapped;
    }
    ++column;
  }
  return wrapped;
}

// One production on the screen and in the save file: the input vector and
// the output vector, then an empty line.
void show_production(Simulator& sim, Pager& pager, const float* in, int n_in, const float* out, int n_out) {
  Console& con = sim.con;
  std::string screen = "Input vector:   ";
  std::string save;
  std::string* saving = sim.save_productions() ? &save : nullptr;
  const int input_lines = append_rule_of_seven(screen, saving, in, n_in);
  screen += "\nOutput vector:  ";
  save += '\n';
  const int output_lines = append_rule_of_seven(screen, saving, out, n_out);
  screen += "\n\n";
  save += "\n\n";
  con.print(screen);
  if (saving) save_text(sim, save.c_str());
  pager.count(2 + input_lines + output_lines);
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

  CharSource in = CharSource::of_file_blocks(sim.production_fp.get());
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
