// The transfer function menu: amplitude M, temperature T and symmetry.
#pragma once

namespace quorvel {

struct Simulator;

// Asks for a new value; returns `old` when the reply is not a number.
float ask_new_value(Simulator& sim, float old);
void toggle_symmetry(Simulator& sim);

}  // namespace quorvel
