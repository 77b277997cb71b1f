// The listing screens: synaptic weights, activations and thresholds, the
// training set and the production input file. None of them changes
// anything but the read position of the production input file.
#include <vector>

#include "edit/edit.h"
#include "network/records.h"
#include "shell/dialogues.h"
#include "console/scan.h"
#include "shell/simulator.h"

namespace quorvel {

void view_weights(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print_spaces(7);
  con.print("Layer   Node        Weight      Node   Layer\n");
  int16_t lines = 0;
  // Edges that leave the last layer are not listed.
  for (Layer* layer = sim.net.first_layer; layer && layer->next; layer = layer->next) {
    con.print("\n");
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->out_edges; e; e = e->next_out) {
        con.print_spaces(4);
        con.printf("%6d%8d", layer->number, e->source->number);
        con.print_spaces(4);
        con.printf("%11.5f%9d%7d\n", static_cast<double>(e->weight), e->target->number,
                   e->target->layer);
        if (lines >= 19) {
          con.print("\nMore weights to come, press 'enter':  ");
          con.wait_for_enter();
          con.clear_screen();
          con.print_spaces(7);
          con.print("Layers   Node     Weight     Node   Layer\n\n");
          lines = 0;
        } else {
          ++lines;
        }
      }
    }
    ++lines;
  }
  con.print("\n\nPress 'enter' to continue:  ");
  con.wait_for_enter();
}

void view_activations(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("  Layer     Node        Activity      Threshold\n\n");
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      con.printf("%5d    %5d  --->  %10.6f    %10.6f\n", layer->number, node->number,
                 static_cast<double>(node->activation), static_cast<double>(node->threshold));
    }
    con.print("\n");
  }
  con.print("Press 'enter' to continue:  ");
  con.wait_for_enter();
}

namespace {

// One vector of the training-set listing: 8 values to a line, continuation
// lines indented under the first value. Returns the lines added.
int16_t print_training_vector(Console& con, const VectorValue* values) {
  int16_t lines = 0;
  int count = 0;
  for (const VectorValue* v = values; v; v = v->next) {
    con.printf("  %5.3f", static_cast<double>(v->value));
    ++count;
    if (count % 8 == 0 && v->next) {
      ++lines;
      con.print("\n");
      con.print_spaces(14);
    }
  }
  return lines;
}

}  // namespace

void view_training_set(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (!sim.training_loaded()) {
    con.print_newlines(7);
    con.print_spaces(10);
    con.print("A TRAINING SET has to be SPECIFIED to view it.\n");
    con.print_spaces(10);
    con.print("Choose 't' in the main menu.");
    con.print_newlines(13);
  } else {
    int16_t lines = 0;
    for (const TrainingPair* pair = sim.training_pairs(); pair; pair = pair->next) {
      ++lines;
      con.print("Input vector: ");
      lines = static_cast<int16_t>(lines + print_training_vector(con, pair->inputs));
      con.print("\nOutput vector:");
      ++lines;
      lines = static_cast<int16_t>(lines + print_training_vector(con, pair->outputs));
      con.print("\n\n");
      lines = static_cast<int16_t>(lines + 2);
      if (lines > 18 && pair->next) {
        lines = 0;
        con.print_newlines(1);
        con.print("More training pairs coming, press 'enter':  ");
        con.wait_for_enter();
        con.clear_screen();
      } else {
        ++lines;
      }
    }
  }
  con.print("\n\nPress 'enter' to continue:  ");
  con.wait_for_enter();
}

namespace {

// Drops the rest of a word that a number read refused, without touching
// the white space after it, so the next number is not lost.
void drop_rest_of_word(CharSource& in) {
  int c = in.get();
  while (c != EOF && !is_blank_char(c)) c = in.get();
  in.unget(c);
}

// Reads up to `n` numbers of one vector. A word that is not a number ends
// the vector early (the word is dropped); so does the end of the file,
// which `ended` then reports.
std::vector<float> read_production_vector(CharSource& in, int n, bool& ended) {
  std::vector<float> values;
  while (static_cast<int>(values.size()) < n) {
    float value = 0.0f;
    Scan r = scan_float(in, value);
    if (r == Scan::end) {
      ended = true;
      break;
    }
    if (r == Scan::mismatch) {
      drop_rest_of_word(in);
      break;
    }
    values.push_back(value);
  }
  return values;
}

}  // namespace

void view_production_file(Simulator& sim) {
  Console& con = sim.con;
  if (!sim.production_open()) {
    con.print_newlines(5);
    con.print_spaces(10);
    con.print("A production FILE has to be OPEN to inspect it.");
    con.print_newlines(18);
    con.print("Press 'enter' to continue:  ");
    con.wait_for_enter();
    return;
  }
  std::rewind(sim.production_fp.get());
  CharSource in = CharSource::of_file_blocks(sim.production_fp.get());
  // Without a network (or with an empty first layer) a vector is one value.
  int n = sim.network_defined() ? count_input_nodes(sim.net) : 1;
  if (n < 1) n = 1;
  int16_t lines = 0;
  bool ended = false;
  while (!ended) {
    const std::vector<float> values = read_production_vector(in, n, ended);
    if (values.empty()) continue;
    const std::size_t last = values.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
      con.printf(" %7.3f", static_cast<double>(values[i]));
      if ((i + 1) % 9 == 0) {
        con.print("\n");
        ++lines;
      }
    }
    con.printf(" %7.3f \n", static_cast<double>(values[last]));
    ++lines;
    if (lines > 18) {
      con.print_newlines(1);
      con.print("More productions coming, press 'enter':  ");
      con.wait_for_enter();
      con.clear_screen();
      lines = 0;
    }
  }
  con.print_newlines(2);
  con.print("Press 'enter' to continue:  ");
  con.wait_for_enter();
}

}  // namespace quorvel
