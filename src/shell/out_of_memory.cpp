#include "shell/out_of_memory.h"

#include <cstdio>

#include "console/memory.h"
#include "shell/simulator.h"

namespace quorvel {

void recover_from_bad_alloc(Simulator& sim, char letter) {
  if (letter == 'b') {
    sim.net = Network();
    sim.network_defined = 0;
    sim.network_name = "EMPTY";
  } else if (letter == 't') {
    sim.training = TrainingSet();
    sim.training_loaded = 0;
    sim.training_file = "empty";
  }
  Console& con = sim.con;
  con.print("\nNot enough memory to finish this command; " + memory::size_text(memory::available_bytes()) +
            " are available.\n");
  con.print_newlines(22);
  con.print("Press 'enter' to continue:  ");
  con.wait_for_enter();
}

void report_bad_alloc_at_end() {
  std::fprintf(stderr, "Not enough memory to go on; the program ends.\n");
}

}  // namespace quorvel
