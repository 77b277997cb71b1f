/*
 * Keeps the program state in one object and takes it from start-up to exit. run_program sets the
 * defaults, shows the banner, loads the named files and enters the menu, and the end of input in
 * any of these steps leads to the same clearing, flushing and closing. The Simulator owns its four
 * FILE pointers, which close_open_files closes together.
 */
#include "shell/simulator.h"

#include <ctime>

#include "shell/main_menu.h"
#include "shell/session.h"

namespace quorvel {

volatile std::sig_atomic_t interrupt_requested = 0;

Simulator::~Simulator() { close_open_files(); }

void Simulator::close_open_files() {
  // The loop takes the address of each member so that it can set it to null. A second call then
  // finds nothing to close, which matters because run_program closes the files and the destructor
  // calls this again.
  for (std::FILE** fp : {&production_fp, &production_save_fp, &log_fp, &trace_fp}) {
    if (*fp) {
      std::fclose(*fp);
      *fp = nullptr;
    }
  }
  production_open = 0;
  save_productions = 0;
  log_on = 0;
  trace_on = 0;
}

float fold_seed(int16_t clock_product) {
  double seed = clock_product;
  if (seed > 2147483647.0) {
    seed -= 2147483647.0;
  } else if (seed < -1.0) {
    seed = -seed;
  } else if (seed > -1.0 && seed < 1.0) {
    // A product of 0, as in the first minute of an hour, becomes 2147483646, which the float
    // returned rounds to 2147483648.
    seed = 2147483646.0 - seed;
  }
  return static_cast<float>(seed);
}

void seed_from_clock(Simulator& sim) {
  if (sim.fixed_seed) {
    sim.rand_seed = *sim.fixed_seed;
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  uint16_t product = static_cast<uint16_t>(static_cast<unsigned>(local.tm_sec) *
                                           static_cast<unsigned>(local.tm_min) *
                                           static_cast<unsigned>(local.tm_hour));
  sim.rand_seed = fold_seed(static_cast<int16_t>(product));
}

void set_defaults(Simulator& sim) {
  sim.amplitude = 1.0f;
  sim.eta = 0.01f;
  sim.eta_rate = 0.01f;
  sim.eta_bound = 0.7f;
  sim.alpha = 0.9f;
  sim.last_error = 0.0f;
  // The float just below 0.1f; six decimals show it as 0.100000.
  sim.target_error = 0.099999994f;
  sim.rand_upper = 1.0f;
  sim.rand_lower = -1.0f;
  sim.epochs_run = 0;
  sim.layer_count = 0;
  sim.network_defined = 0;
  sim.training_loaded = 0;
  sim.production_open = 0;
  sim.symmetric = 0;
  sim.net = Network();
  sim.training = TrainingSet();
  sim.production_file = "empty";
  sim.network_name = "empty";
  sim.training_file = "empty";
  sim.symmetry_label = "OFF";
  seed_from_clock(sim);
}

void show_banner(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print_newlines(3);
  con.print_spaces(10);
  con.print("Quorvel\n\n");
  con.print_spaces(25);
  con.print("Version 2.10  01 Nov '90\n");
  con.print_newlines(3);
  con.print_spaces(17);
  con.print("An interactive back-propagation network simulator\n");
  con.print_newlines(15);
  con.print("Press 'enter' to continue:  ");
  con.wait_for_enter();
}

int run_program(Simulator& sim, const StartFiles& files) {
  // set_defaults leaves these three fields alone, so they are set here.
  sim.epochs_to_run = 0;
  sim.converge_mode = 0;
  sim.converge_label = "OFF";
  try {
    set_defaults(sim);
    show_banner(sim);
    load_start_files(sim, files);
    run_main_menu(sim);
  } catch (const InputEnded&) {
    // The end of standard input ends the program as the quit command does.
  }
  sim.con.clear_screen();
  sim.con.flush();
  sim.close_open_files();
  return 0;
}

}  // namespace quorvel
