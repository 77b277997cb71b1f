/*
 * Runs typed vectors through the network one at a time, and runs recurrent cycles in which the
 * outputs become the next inputs. The node activations carry the data: reading fills the first
 * layer, the forward computation fills the last, and printing and saving read them from there.
 * run_recurrent_productions serves both the keyboard and the file dialogue, chosen by
 * from_keyboard. It uses the first and last layers without testing them, so its callers check for
 * a network and for empty layers beforehand.
 */
#include <cstdio>
#include <vector>

#include "network/forward.h"
#include "network/records.h"
#include "productions/dialogues/production_io.h"
#include "productions/dialogues/productions.h"
#include "productions/recall.h"
#include "state/simulator.h"

namespace quorvel {

namespace {

// Reads the first complete vector of the production file into the input
// nodes, skipping lines that hold a word that is not a number. Returns
// false when the file ends first.
bool take_first_file_vector(Simulator& sim) {
  // Reading starts at the stream's current position; productions_from_file rewinds the stream
  // before control gets here.
  CharSource in = CharSource::of_file_blocks(sim.production_fp.get());
  const int count = count_input_nodes(sim.net);
  std::vector<float> values;
  for (;;) {
    Scan r = read_file_vector(in, count, values);
    if (r == Scan::ok) break;
    if (r == Scan::end) return false;
    skip_to_newline(in);
  }
  std::size_t i = 0;
  // The activations are written only after a whole vector has been read, so a file that ends too
  // early leaves them unchanged. The count came from this same list, which gives one value for
  // each node.
  for (Node* node = sim.net.first_layer->first_node; node; node = node->next) {
    node->activation = values[i++];
  }
  return true;
}

}  // namespace

void productions_from_keyboard(Simulator& sim) {
  Console& con = sim.con;
  // Tested before refuse_empty_layers, which would also refuse a missing network but with a
  // message about layers without nodes.
  if (!sim.network_defined()) {
    con.print_newlines(3);
    con.print("A NETWORK has to be specified before doing ");
    con.print("productions.");
    con.pause(20);
    return;
  }
  if (refuse_empty_layers(sim)) return;
  if (sim.recurrent_productions) {
    run_recurrent_productions(sim, true);
    return;
  }
  do {
    con.clear_screen();
    con.printf("There are %d input nodes, ", count_input_nodes(sim.net));
    con.print("please give the input values.\n\n");
    con.print("Input vector:  ");
    read_typed_vector(sim, sim.net.first_layer->first_node);
    forward_pass(sim.net, sim.transfer());
    con.print("\n");
    con.print("output vector:  ");
    // The rule of eight breaks lines on the screen only, so this newline is what separates the
    // saved inputs from the saved outputs.
    save_text(sim, "\n");
    int column = 0;
    for (Node* node = last_layer(sim.net)->first_node; node; node = node->next) {
      con.printf("%8.5f", static_cast<double>(node->activation));
      save_value(sim, node->activation);
      wrap_rule_of_eight(sim, column);
    }
    con.print_newlines(3);
    save_text(sim, "\n\n");
    // Done before the question, because the program then waits for the user.
    flush_save_at_terminal(sim);
    con.print("Do you want more productions? ");
  } while (con.ask_yes_no());
}

void run_recurrent_productions(Simulator& sim, bool from_keyboard) {
  Console& con = sim.con;
  // Each output is copied to the input at the same position, so the two layers must be equally
  // long. The count is set to 0 on refusal, and the production menu then shows 0.
  if (count_input_nodes(sim.net) != count_output_nodes(sim.net)) {
    sim.recurrence_count = 0;
    con.print_newlines(3);
    con.print("For recurrence, number of input units and number of\n");
    con.print("output units must be equal; no recurrence poossible\n");
    con.print("with this network.\n");
    con.pause(16, Console::kPressEnterOneSpace);
    return;
  }
  con.print_newlines(3);
  con.print("Please enter the number of recurrent cycles to run?  ");
  if (!con.read_int16(sim.recurrence_count)) {
    // A count that is not a number runs no cycle.
    sim.recurrence_count = 0;
    con.discard_word();
  }
  con.clear_screen();

  Node* const inputs = sim.net.first_layer->first_node;
  // The file vector is read before anything is written, so a file without a complete vector adds
  // nothing to the save file.
  if (!from_keyboard && !take_first_file_vector(sim)) {
    con.print("The production file holds no complete input vector.\n");
    con.pause_after_reply(1, Console::kPressEnterOneSpace);
    con.print_newlines(3);
    return;
  }

  if (sim.save_productions()) {
    std::fprintf(sim.production_save_fp.get(), "Total recurrent cycles is %d\n", sim.recurrence_count);
  } else {
    con.printf("Total recurrent cycles is %d\n", sim.recurrence_count);
  }

  if (from_keyboard) {
    con.printf("There are %d input nodes, ", count_input_nodes(sim.net));
    con.print("please give the input values.\n\n");
    con.print("Input vector:  ");
    read_typed_vector(sim, inputs);
  } else {
    con.print("Input vector:   ");
    // Starts at 1 so that column is 7 at the seventh value, where the rule of seven wraps if more
    // follow.
    int column = 1;
    for (Node* node = inputs; node; node = node->next) {
      con.printf("%8.5f", static_cast<double>(node->activation));
      save_value(sim, node->activation);
      wrap_rule_of_seven(sim, column, node->next != nullptr);
    }
  }

  // Set up once and reused by all the cycles. A count of 0 skips the loop, and only the input
  // vector is shown.
  Recall recall(sim.net, sim.transfer(), sim.recurrence_count);
  for (int cycle = 0; cycle < sim.recurrence_count; ++cycle) {
    recall.forward();
    con.print("\n");
    con.print("output vector:  ");
    save_text(sim, "\n");
    int column = 0;
    Node* input = inputs;
    for (Node* output = last_layer(sim.net)->first_node; output && input;
         output = output->next, input = input->next) {
      con.printf("%8.5f", static_cast<double>(output->activation));
      save_value(sim, output->activation);
      // Feeds the output back while it is being printed: outputs 0.3 and 0.7 of one cycle are the
      // inputs of the next. This is why the input values must be shown before the loop, as they
      // are overwritten here.
      input->activation = output->activation;
      wrap_rule_of_eight(sim, column);
    }
  }

  flush_save_at_terminal(sim);
  con.pause_after_reply(1, Console::kPressEnterOneSpace);
  con.print_newlines(3);
  save_text(sim, "\n\n");
  // The blank lines are written after the pause, so the flush before it did not cover them.
  flush_save_at_terminal(sim);
}

}  // namespace quorvel
