// The annealing run: training alternating with random changes of all
// weights and thresholds, triple by triple of the schedule set last.
#include <cstring>

#include "base/background.h"
#include "base/number_text.h"
#include "lpci/annealing_changes.h"
#include "lpci/dialogues/log_text.h"
#include "lpci/dialogues/lpci.h"
#include "network/records.h"
#include "state/simulator.h"
#include "training/dialogues/interrupt_window.h"
#include "training/dialogues/training_dialogues.h"

namespace quorvel {

namespace {

void write_log_block(Simulator& sim, CompiledAnnealing& compiled, int number, const Simulator::ScheduleStep& step) {
  std::string head;
  appendf(head, "\t\tAnnealing schedule no %d\n", number);
  appendf(head, "Annealing schedule set to %d epochs\n", step.epochs);
  appendf(head, "Annealing weights randomized to values between %f and %f\n", static_cast<double>(step.lower),
          static_cast<double>(step.upper));
  appendf(head, "Weights, eta and error listing before schedule no. %d\n", number);
  // Without a network or a training set the error measure shows its message.
  // The test error first: the training error's pass leaves the activations
  // the listing shows.
  const bool tested = sim.test_set && sim.training_loaded() && sim.network_defined();
  const float test_error = tested ? compiled.held_out_error(sim.test_view().pairs, sim.test_view().rows) : 0.0f;
  const float error =
      sim.training_loaded() && sim.network_defined() ? compiled.error_measure() : compute_error(sim);
  if (tested) {
    appendf(head, "   eta: %6.3f  error: %-15.9f  test: %.9f\n\n\n", static_cast<double>(sim.rates.eta),
            static_cast<double>(error), static_cast<double>(test_error));
  } else {
    appendf(head, "   eta: %6.3f  error: %-15.9f\n\n\n", static_cast<double>(sim.rates.eta),
            static_cast<double>(error));
  }
  write_log(sim, head);
  log_network(sim);
  write_log(sim, "Annealing random weights and threshold values listing\n\n");
  log_annealing_weights(sim);
  std::string tail;
  appendf(tail, "----------- End of Annealing Schedule %d ----------\n\n\n", number);
  write_log(sim, tail);
}

// The epochs to run and the random bounds a user sees after an annealing
// run are those of the last triple it began: written once, however the run
// ends.
class LastStepShown {
 public:
  explicit LastStepShown(Simulator& sim) : sim_(sim) {}
  ~LastStepShown() {
    if (!step_) return;
    sim_.epochs_to_run = step_->epochs;
    sim_.rand_lower = step_->lower;
    sim_.rand_upper = step_->upper;
  }
  LastStepShown(const LastStepShown&) = delete;
  LastStepShown& operator=(const LastStepShown&) = delete;
  void began(const Simulator::ScheduleStep& step) { step_ = &step; }

 private:
  Simulator& sim_;
  const Simulator::ScheduleStep* step_ = nullptr;
};

}  // namespace

void run_annealing(Simulator& sim, AnnealingEngine use) {
  Console& con = sim.con;
  if (sim.schedule.empty()) {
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
  sim.schedule_used = true;
  // Ctrl-C between the trainings (while the log is written, say) also ends
  // the run, before the next random changes, rather than the program.
  InterruptWindow window;
  // The network is compiled once for the whole run; the log and the end of
  // the run have the records written back.
  const TrainingView set = sim.network_defined() ? sim.training_view() : TrainingView{};
  engine::Options options;
  options.force = use == AnnealingEngine::always;
  options.pair_rows = set.rows;
  // The first triple's random changes are drawn while the network is
  // compiled (each takes some 15 ms on a network of 800,000 edges, the
  // draws one after the other): the draws write only the annealing
  // matrices and the seed, which the compile does not read.
  LastStepShown shown(sim);
  shown.began(sim.schedule.front());
  Background first_draws;
  first_draws.start([&sim] {
    const Simulator::ScheduleStep& first = sim.schedule.front();
    randomize_annealing_weights(sim, first.lower, first.upper);
  });
  CompiledAnnealing compiled(sim.net, set.pairs, sim.transfer(), use != AnnealingEngine::never, options);
  first_draws.finish();
  int number = 0;
  for (const Simulator::ScheduleStep& step : sim.schedule) {
    ++number;
    shown.began(step);
    if (number > 1) randomize_annealing_weights(sim, step.lower, step.upper);
    const RunEnd end = train(sim, step.epochs, sim.converge_mode, compiled.engine());
    // An early stop put the best network back into the records.
    if (end == RunEnd::stopped) compiled.records_changed();
    if (cut_short(end)) {
      // Ctrl-C, a diverged training or a lack of memory ends the run before
      // this triple's random changes; the network stays as the training
      // left it.
      interrupt_requested = 0;
      con.printf("Annealing ended in schedule no %d, before its random changes\n", number);
      return;
    }
    con.printf("\n\n\n Reaching criteria of annealing scheduling %d\n\n", number);
    if (sim.log_on()) write_log_block(sim, compiled, number, step);
    con.printf("Annealing schedule set to %d epochs\n\n", step.epochs);
    con.printf("Annealing weights randomized to values between %f and %f\n", static_cast<double>(step.lower),
               static_cast<double>(step.upper));
    if (interrupt_requested) {
      con.printf("Annealing ended in schedule no %d, before its random changes\n", number);
      return;
    }
    compiled.apply(sim.annealing);
    sim.unsaved_changes = true;
  }
}

void run_annealing(Simulator& sim) { run_annealing(sim, AnnealingEngine::when_faster); }

void apply_annealing_weights(Simulator& sim) {
  apply_annealing_changes(sim.net, sim.annealing);
  sim.unsaved_changes = true;
}

void log_network(Simulator& sim) {
  std::string out = " ----------- Weights before Annealing --------\n\n";
  out += " Layer   Node        Weight      Node   Layer\n";
  Layer* last = last_layer(sim.net);
  for (Layer* layer = sim.net.first_layer; layer && layer != last; layer = layer->next) {
    out += "\n";
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->out_edges; e; e = e->next_out) {
        // "%6d%8d    %11.5f%9d%7d\n"
        char line[5 * kNumberRoom];
        char* p = write_int(write_int(line, layer->number, 6), e->source->number, 8);
        std::memcpy(p, "    ", 4);
        p = write_fixed(p + 4, e->weight, 5, 11);
        p = write_int(write_int(p, e->target->number, 9), e->target->layer, 7);
        *p++ = '\n';
        out.append(line, static_cast<std::size_t>(p - line));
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
