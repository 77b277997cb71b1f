// Quorvel: an interactive back-propagation network simulator.
#include "console/console.h"
#include "shell/program.h"
#include "shell/simulator.h"

int main() {
  quorvel::Console console = quorvel::Console::for_terminal();
  quorvel::Simulator sim(console);
  return quorvel::run_program(sim);
}
