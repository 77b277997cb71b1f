/*
 * Carries a session from its defaults to its exit status. run_program resets the state, shows the
 * banner, loads the named files and runs the menu; the end of input or a failed allocation in any
 * of these steps leads to the same ending, which tries the recovery file before it closes files.
 * The seed for random weights comes from the clock unless a fixed one is set.
 */
#include "shell/program.h"

#include <ctime>
#include <new>

#include "productions/dialogues/productions.h"
#include "shell/main_menu.h"
#include "shell/out_of_memory.h"
#include "shell/session.h"
#include "shell/signals.h"
#include "state/simulator.h"

namespace quorvel {

float fold_seed(int16_t clock_product) {
  double seed = clock_product;
  if (seed > 2147483647.0) {
    seed -= 2147483647.0;
  } else if (seed < -1.0) {
    seed = -seed;
  } else if (seed > -1.0 && seed < 1.0) {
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
  // Only the low 16 bits are kept and then read as signed: 20:50:40 gives 40000, which becomes
  // -25536, and fold_seed turns that into 25536.
  uint16_t product = static_cast<uint16_t>(static_cast<unsigned>(local.tm_sec) *
                                           static_cast<unsigned>(local.tm_min) *
                                           static_cast<unsigned>(local.tm_hour));
  sim.rand_seed = fold_seed(static_cast<int16_t>(product));
}

void set_defaults(Simulator& sim) {
  // The assignment reaches only the Settings part of `sim`; the network, matrices, training set
  // and files are reset one by one below.
  static_cast<Settings&>(sim) = Settings{};
  sim.net = Network();
  sim.annealing = AnnealingMatrices();
  sim.training.reset();
  sim.close_open_files();
  sim.log_paused = false;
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
  con.pause(15);
}

int run_program(Simulator& sim, const StartFiles& files) {
  bool out_of_memory = false;
  try {
    set_defaults(sim);
    show_banner(sim);
    load_start_files(sim, files);
    run_main_menu(sim);
  } catch (const InputEnded&) {
    // The end of standard input ends the program as the quit command does.
  } catch (const std::bad_alloc&) {
    // Only noted here, so that the message is printed after the screen is cleared and the recovery
    // file is tried.
    out_of_memory = true;
  }
  sim.con.clear_screen();
  sim.con.flush();
  save_recovery_file(sim);
  if (out_of_memory) report_bad_alloc_at_end();
  const bool productions_saved = close_production_save_at_end(sim);
  sim.close_open_files();
  return productions_saved && !out_of_memory ? 0 : 1;
}

}  // namespace quorvel
