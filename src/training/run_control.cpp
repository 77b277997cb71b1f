// The training parameters, the epochs to run, converge mode and the run.
#include <signal.h>

#include "network/forward.h"
#include "shell/dialogues.h"
#include "shell/session.h"
#include "shell/simulator.h"
#include "training/epoch.h"
#include "training/interrupt.h"
#include "training/training.h"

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

extern "C" void request_interrupt(int) { interrupt_requested = 1; }

// A run's error samples join the curve, their epochs counted from the
// build or load; epochs run leave the network changed.
void record_run(Simulator& sim, const std::vector<ErrorSample>& samples, int16_t epochs) {
  for (ErrorSample s : samples) {
    s.epoch += sim.error_curve.epochs;
    sim.error_curve.samples.push_back(s);
  }
  sim.error_curve.epochs += epochs;
  if (epochs > 0) mark_unsaved(sim);
}

}  // namespace

InterruptWindow::InterruptWindow() {
  struct sigaction action {};
  action.sa_handler = request_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = sigaction(SIGINT, &action, &previous_) == 0;
}

InterruptWindow::~InterruptWindow() {
  if (installed_) sigaction(SIGINT, &previous_, nullptr);
  interrupt_requested = 0;
}

void adjust_training_parameters(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  offer_change(con, "Do you want to change eta:  %6.3f", "Enter new valuse for eta     ", sim.eta);
  offer_change(con, "\nDo you want to change alpha:  %6.3f", "Enter new value for alpha:     ",
               sim.alpha);
  offer_change(con, "\nDo you want to change the bound of eta:  %6.3f",
               "Enter new value for the bound of eta:     ", sim.eta_bound);
  offer_change(con, "\nDo you want to change the increasing rate of eta:  %6.3f",
               "Enter new value for increasing rate of eta:         ", sim.eta_rate);
}

void ask_epochs_to_run(Simulator& sim, int16_t& count) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("Enter the number of epochs to train network:  ");
  if (!con.read_int16(count)) con.discard_word();
}

void ask_converge_mode(Simulator& sim, int16_t& flag, std::string& label) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("Do you want to train the network until it converges ");
  con.print("to an error?  ");
  if (con.ask_yes_no()) {
    con.print("\nEnter the rms error to converge to:  ");
    read_float_or_keep(con, sim.target_error);
    flag = 1;
    label = "ON";
  } else {
    flag = 0;
    label = "OFF";
  }
}

RunEnd train(Simulator& sim, int16_t& counter, int16_t count, int16_t converge) {
  Console& con = sim.con;
  con.clear_screen();
  con.flush();
  LearningRates rates{sim.eta, sim.alpha, sim.eta_bound, sim.eta_rate};
  RunResult result;
  std::vector<ErrorSample> samples;
  {
    InterruptWindow window;
    // Without a network or a training set the run does no epoch.
    const TrainingPair* pairs =
        sim.network_defined && sim.training_loaded ? sim.training.first : nullptr;
    EpochSetup setup{sim.net, pairs, transfer_settings(sim), rates, sim.target_error, con,
                     &interrupt_requested};
    setup.samples = &samples;
    result = run_epochs(setup, count, converge);
  }
  sim.eta = rates.eta;
  sim.alpha = rates.alpha;
  counter = static_cast<int16_t>(counter + result.epochs);
  record_run(sim, samples, result.epochs);
  if (result.end == RunEnd::diverged) {
    con.printf("Training diverged after %d epochs: weights or error are no longer finite.\n",
               result.epochs);
  } else if (result.end == RunEnd::interrupted) {
    con.printf("Training interrupted after %d epochs.\n", result.epochs);
  }
  return result.end;
}

}  // namespace quorvel
