// The program's start (defaults, the clock seed, the banner), its main
// menu and its end.
#pragma once

#include <cstdint>

#include "shell/options.h"

namespace quorvel {

struct Simulator;

// Start-up.
void set_defaults(Simulator& sim);
void seed_from_clock(Simulator& sim);
float fold_seed(int16_t clock_product);
void show_banner(Simulator& sim);
// The whole program: start-up, the files named on the command line, main
// menu, end. Returns the exit status.
int run_program(Simulator& sim, const StartFiles& files = {});

}  // namespace quorvel
