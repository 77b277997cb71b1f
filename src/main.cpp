// Quorvel: an interactive back-propagation network simulator.
#include <cstdio>

#include "console/console.h"
#include "shell/program.h"
#include "shell/simulator.h"
#include "training/engine/threads.h"

int main() {
  if (auto warning = quorvel::engine::thread_setting_warning()) std::fprintf(stderr, "%s\n", warning->c_str());
  quorvel::Console console = quorvel::Console::for_terminal();
  quorvel::Simulator sim(console);
  return quorvel::run_program(sim);
}
