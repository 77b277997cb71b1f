#pragma once

namespace quorvel {

struct Simulator;

void main_menu(Simulator& sim);
// One drawing of the main menu screen (without reading).
void draw_main_menu(Simulator& sim);

}  // namespace quorvel
