// The error measure as the main menu and the training displays ask for it.
#include "network/forward.h"
#include "state/simulator.h"
#include "training/dialogues/training_dialogues.h"
#include "training/epoch.h"

namespace quorvel {

float compute_error(Simulator& sim) {
  if (!sim.training_loaded() || !sim.network_defined()) {
    Console& con = sim.con;
    con.clear_screen();
    con.print_newlines(3);
    con.print_spaces(10);
    con.print("You need to SPECIFY A TRAINING SET to find ");
    con.print("the error.\n");
    con.pause(20, Console::kPressEnterOneSpace);
    return 0.0f;
  }
  const TrainingView set = sim.training_view();
  engine::Options options;
  options.pair_rows = set.rows;
  return compiled_error_measure(sim.net, set.pairs, sim.transfer(), options);
}

void find_error(Simulator& sim) { sim.last_error = compute_error(sim); }

}  // namespace quorvel
