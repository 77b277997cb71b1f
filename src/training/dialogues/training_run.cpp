// The training parameters, the epochs to run, converge mode and the run.
#include <algorithm>
#include <cstdint>

#include "base/format.h"
#include "network/forward.h"
#include "state/simulator.h"
#include "training/dialogues/interrupt_window.h"
#include "training/dialogues/training_dialogues.h"
#include "training/epoch.h"

namespace quorvel {

namespace {

// Reads a float into `value`; a reply that is not a number leaves the value
// as it was and is dropped, so that no later prompt takes it as its answer.
void read_float_or_keep(Console& con, float& value) {
  if (!con.read_float(value)) con.discard_word();
}

void offer_change(Console& con, const char* question, const char* prompt, float& value) {
  con.printf(question, static_cast<double>(value));
  if (con.ask_yes_no()) {
    con.print(prompt);
    read_float_or_keep(con, value);
  }
}

}  // namespace

void say_test_set_dropped(Simulator& sim) {
  sim.con.print(fit_lines("The test set " + sim.test_file +
                          " does not fit the network's first and last layers; it was dropped.\n"));
}

void adjust_training_parameters(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  offer_change(con, "Do you want to change eta:  %6.3f", "Enter new valuse for eta     ", sim.rates.eta);
  offer_change(con, "\nDo you want to change alpha:  %6.3f", "Enter new value for alpha:     ",
               sim.rates.alpha);
  offer_change(con, "\nDo you want to change the bound of eta:  %6.3f",
               "Enter new value for the bound of eta:     ", sim.rates.eta_bound);
  offer_change(con, "\nDo you want to change the increasing rate of eta:  %6.3f",
               "Enter new value for increasing rate of eta:         ", sim.rates.eta_rate);
}

void ask_epochs_to_run(Simulator& sim, int32_t& count) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("Enter the number of epochs to train network:  ");
  if (!con.read_int32(count)) con.discard_word();
}

void ask_converge_mode(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("Do you want to train the network until it converges ");
  con.print("to an error?  ");
  if (con.ask_yes_no()) {
    con.print("\nEnter the rms error to converge to:  ");
    read_float_or_keep(con, sim.target_error);
    sim.converge_mode = true;
  } else {
    sim.converge_mode = false;
  }
}

RunEnd train(Simulator& sim, int32_t count, bool converge, engine::Engine* compiled) {
  Console& con = sim.con;
  con.clear_screen();
  con.flush();
  LearningRates rates = sim.rates;
  RunResult result;
  // A test set the network's layers no longer fit (they were edited) goes.
  if (sim.drop_unfit_test_set()) say_test_set_dropped(sim);
  {
    InterruptWindow window;
    // Without a network or a training set the run does no epoch.
    const TrainingView set = sim.network_defined() ? sim.training_view() : TrainingView{};
    EpochSetup setup{sim.net, set.pairs, sim.transfer(), rates, sim.target_error, con, &interrupt_requested};
    setup.curve = &sim.error_curve;
    setup.compiled = compiled;
    setup.engine_options.pair_rows = set.rows;
    if (set.pairs) {
      setup.test_pairs = sim.test_view().pairs;
      setup.test_rows = sim.test_view().rows;
      setup.stop_after = sim.stop_after;
    }
    result = run_epochs(setup, count, converge);
  }
  sim.rates = rates;
  // After an early stop the network is the one of the best epoch.
  const int32_t kept = result.end == RunEnd::stopped ? result.best_epoch : result.epochs;
  // The count of epochs run stops at the largest number it can hold.
  sim.epochs_run = static_cast<int32_t>(std::min<int64_t>(int64_t{sim.epochs_run} + kept, INT32_MAX));
  sim.error_curve.count_epochs(result.epochs);
  if (result.epochs > 0) sim.unsaved_changes = true;
  if (result.end == RunEnd::diverged) {
    std::string text;
    appendf(text, "Training diverged after %d epochs: weights or error are no longer finite.\n", result.epochs);
    con.print(fit_lines(text));
  } else if (result.end == RunEnd::interrupted) {
    con.printf("Training interrupted after %d epochs.\n", result.epochs);
  } else if (result.end == RunEnd::no_memory) {
    con.printf("Training stopped after %d epochs: not enough memory to go on.\n", result.epochs);
  } else if (result.end == RunEnd::stopped) {
    std::string text;
    // Lines within 80 columns up to six-digit epochs and errors below 100;
    // fit_lines breaks longer ones at a blank.
    appendf(text, "Stopped early after %d epochs: no lower test error in %d progress lines.\n",
            result.epochs, sim.stop_after);
    appendf(text, "Lowest test error at epoch %d: error %.9f, test error %.9f.\n", result.best_epoch,
            static_cast<double>(result.best_error), static_cast<double>(result.best_test_error));
    con.print(fit_lines(text));
    con.printf("The network is put back as it was then (epochs run: %d).\n", sim.epochs_run);
  }
  return result.end;
}

RunEnd train(Simulator& sim) { return train(sim, sim.epochs_to_run, sim.converge_mode); }

}  // namespace quorvel
