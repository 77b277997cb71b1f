// The annealing run: training alternating with random changes of all
// weights and thresholds, triple by triple of the saved schedule.
#include "lpci/lpci.h"
#include "shell/session.h"
#include "lpci/text.h"
#include "network/records.h"
#include "console/scan.h"
#include "shell/simulator.h"
#include "training/interrupt.h"
#include "training/training.h"

namespace quorvel {

namespace {

struct Triple {
  int16_t epochs = 0;
  float lower = 0.0f;
  float upper = 0.0f;
};

// The next triple of the saved schedule; false when its three words are not
// all there or one of them does not begin with a number.
bool next_triple(WordReader& words, Triple& triple) {
  std::optional<std::string> epochs = words.next_word();
  std::optional<std::string> lower = words.next_word();
  std::optional<std::string> upper = words.next_word();
  return epochs && lower && upper && parse_int16_prefix(*epochs, triple.epochs) &&
         parse_float_prefix(*lower, triple.lower) && parse_float_prefix(*upper, triple.upper);
}

void write_log_block(Simulator& sim, int number) {
  std::string head;
  appendf(head, "\t\tAnnealing schedule no %d\n", number);
  appendf(head, "Annealing schedule set to %d epochs\n", sim.epochs_to_run);
  appendf(head, "Annealing weights randomized to values between %f and %f\n",
          static_cast<double>(sim.rand_lower), static_cast<double>(sim.rand_upper));
  appendf(head, "Weights, eta and error listing before schedule no. %d\n", number);
  const float error = compute_error(sim);
  appendf(head, "   eta: %6.3f  error: %-15.9f\n\n\n", static_cast<double>(sim.eta),
          static_cast<double>(error));
  write_log(sim, head);
  log_network(sim);
  write_log(sim, "Annealing random weights and threshold values listing\n\n");
  log_annealing_weights(sim);
  std::string tail;
  appendf(tail, "----------- End of Annealing Schedule %d ----------\n\n\n", number);
  write_log(sim, tail);
}

}  // namespace

void run_annealing(Simulator& sim) {
  Console& con = sim.con;
  if (!sim.schedule_defined) {
    con.print("Undefined annealing schedule\n");
    con.print("Press RETURN to continue!");
    con.wait_for_enter();
    return;
  }
  if (sim.schedule_used) {
    con.print("Annealing schedule has been exhausted, please redefine again!");
    con.print("\nPress RETURN to continue!");
    con.wait_for_enter();
    return;
  }
  // Whatever happens below, this schedule has been run once.
  sim.schedule_used = 1;
  // Ctrl-C between the trainings (while the log is written, say) also ends
  // the run, before the next random changes, rather than the program.
  InterruptWindow window;
  WordReader words(sim.schedule_text);
  words.next_word();  // "set"
  words.next_word();  // "schedule"
  int number = 0;
  for (;;) {
    WordReader rest = words;
    if (!rest.next_word()) break;  // no further triple
    Triple triple;
    if (!next_triple(words, triple)) {
      // Other words on the saved line shifted its triples.
      con.printf("Annealing schedule no %d is incomplete or not a number, annealing ended\n",
                 number + 1);
      return;
    }
    ++number;
    sim.epochs_to_run = triple.epochs;
    sim.rand_lower = triple.lower;
    sim.rand_upper = triple.upper;
    randomize_annealing_weights(sim);
    const RunEnd end = train(sim, sim.epochs_run, sim.epochs_to_run, sim.converge_mode);
    if (end == RunEnd::interrupted || end == RunEnd::diverged) {
      // Ctrl-C or a diverged training ends the run before this triple's
      // random changes; the network stays as the training left it.
      interrupt_requested = 0;
      con.printf("Annealing ended in schedule no %d, before its random changes\n", number);
      return;
    }
    con.printf("\n\n\n Reaching criteria of annealing scheduling %d\n\n", number);
    if (sim.log_on) write_log_block(sim, number);
    con.printf("Annealing schedule set to %d epochs\n\n", sim.epochs_to_run);
    con.printf("Annealing weights randomized to values between %f and %f\n",
               static_cast<double>(sim.rand_lower), static_cast<double>(sim.rand_upper));
    if (interrupt_requested) {
      con.printf("Annealing ended in schedule no %d, before its random changes\n", number);
      return;
    }
    apply_annealing_weights(sim);
  }
}

void apply_annealing_weights(Simulator& sim) {
  mark_unsaved(sim);
  Layer* last = last_layer(sim.net);
  for (Layer* layer = sim.net.first_layer; layer && layer != last; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->out_edges; e; e = e->next_out) {
        e->prev_weight = 0.0f;
        e->change = 0.0f;
        e->prev_change = 0.0f;
        e->grad = 0.0f;
        // Only an edge from the layer just below its target, between nodes
        // within the recorded sizes, has an entry of its own.
        const int t = e->target->layer;
        const int source = e->source->number;
        const int target = e->target->number;
        if (e->source->layer != t - 1 || source < 1 || source > recorded_size(sim, t - 1) ||
            target < 1 || target > recorded_size(sim, t)) {
          continue;
        }
        const float* m = annealing_matrix(sim, t - 1);
        if (!m) continue;
        const int columns = recorded_size(sim, t - 1) + 1;
        e->weight = e->weight + m[target * columns + source];
      }
    }
  }
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      node->delta = 0.0f;
      node->threshold_grad = 0.0f;
      node->activation = 0.0f;
      const int l = layer->number;
      if (l == 1 || node->number < 1 || node->number > recorded_size(sim, l)) continue;
      const float* m = annealing_matrix(sim, l - 1);
      if (!m) continue;
      const int columns = recorded_size(sim, l - 1) + 1;
      node->threshold = node->threshold + m[node->number * columns];
    }
  }
}

void log_network(Simulator& sim) {
  std::string out = " ----------- Weights before Annealing --------\n\n";
  out += " Layer   Node        Weight      Node   Layer\n";
  Layer* last = last_layer(sim.net);
  for (Layer* layer = sim.net.first_layer; layer && layer != last; layer = layer->next) {
    out += "\n";
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->out_edges; e; e = e->next_out) {
        appendf(out, "%6d%8d    %11.5f%9d%7d\n", layer->number, e->source->number,
                static_cast<double>(e->weight), e->target->number, e->target->layer);
      }
    }
  }
  out += "\n Layer     Node        Activity      Threshold\n\n";
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      appendf(out, "%5d    %5d  --->  %10.6f    %10.6f\n", layer->number, node->number,
              static_cast<double>(node->activation), static_cast<double>(node->threshold));
    }
    out += "\n";
  }
  write_log(sim, out);
}

}  // namespace quorvel
