// The annealing run: training alternating with random changes of all
// weights and thresholds, triple by triple of the schedule set last.
#include "lpci/lpci.h"
#include "lpci/text.h"
#include "network/records.h"
#include "shell/simulator.h"
#include "training/interrupt_window.h"
#include "training/training_dialogues.h"

namespace quorvel {

namespace {

void write_log_block(Simulator& sim, int number) {
  std::string head;
  appendf(head, "\t\tAnnealing schedule no %d\n", number);
  appendf(head, "Annealing schedule set to %d epochs\n", sim.epochs_to_run);
  appendf(head, "Annealing weights randomized to values between %f and %f\n",
          static_cast<double>(sim.rand_lower), static_cast<double>(sim.rand_upper));
  appendf(head, "Weights, eta and error listing before schedule no. %d\n", number);
  const float error = compute_error(sim);
  appendf(head, "   eta: %6.3f  error: %-15.9f\n\n\n", static_cast<double>(sim.rates.eta),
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
    con.pause(0, Console::kPressReturn);
    return;
  }
  if (sim.schedule_used) {
    con.print("Annealing schedule has been exhausted, please redefine again!");
    con.pause(1, Console::kPressReturn);
    return;
  }
  // Whatever happens below, this schedule has been run once.
  sim.schedule_used = 1;
  // Ctrl-C between the trainings (while the log is written, say) also ends
  // the run, before the next random changes, rather than the program.
  InterruptWindow window;
  int number = 0;
  for (const Simulator::ScheduleStep& step : sim.schedule) {
    ++number;
    sim.epochs_to_run = step.epochs;
    sim.rand_lower = step.lower;
    sim.rand_upper = step.upper;
    randomize_annealing_weights(sim);
    const RunEnd end = train(sim);
    if (end == RunEnd::interrupted || end == RunEnd::diverged) {
      // Ctrl-C or a diverged training ends the run before this triple's
      // random changes; the network stays as the training left it.
      interrupt_requested = 0;
      con.printf("Annealing ended in schedule no %d, before its random changes\n", number);
      return;
    }
    con.printf("\n\n\n Reaching criteria of annealing scheduling %d\n\n", number);
    if (sim.log_on()) write_log_block(sim, number);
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
  sim.unsaved_changes = true;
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
        if (e->source->layer != t - 1 || source < 1 || source > sim.annealing.size(t - 1) ||
            target < 1 || target > sim.annealing.size(t)) {
          continue;
        }
        e->weight = e->weight + sim.annealing.at(t - 1, target, source);
      }
    }
  }
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      node->delta = 0.0f;
      node->threshold_grad = 0.0f;
      node->activation = 0.0f;
      const int l = layer->number;
      if (l == 1 || node->number < 1 || node->number > sim.annealing.size(l)) continue;
      node->threshold = node->threshold + sim.annealing.at(l - 1, node->number, 0);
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
