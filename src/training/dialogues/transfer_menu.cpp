#include "training/dialogues/transfer_menu.h"

#include <cmath>

#include "console/menu.h"
#include "network/forward.h"
#include "state/simulator.h"
#include "training/dialogues/training_dialogues.h"

namespace quorvel {

namespace {

void draw_transfer_menu(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print_newlines(5);
  con.print_spaces(20);
  con.print("TRANSFER FUNCTION OPTIONS");
  con.print_newlines(3);
  for (const char* line : {"(m)  Set amplitude 'M' of transfer function.\n",
                           "(t)  Set temperature 'T' of transfer function.\n",
                           "(s)  Switch symmetry about 'x' axis on/off\n", "(q)  Quit.\n\n"}) {
    con.print_spaces(14);
    con.print(line);
  }
  con.print_spaces(14);
  con.print("     STATUS:");
  con.print_spaces(4);
  con.printf("     M:          %-6.2f\n", static_cast<double>(sim.amplitude));
  con.print_spaces(30);
  con.printf("     T:          %-6.2f\n", static_cast<double>(sim.temperature));
  con.print_spaces(30);
  con.printf("     Symmetry:  %4s\n\n", sim.symmetry_label());
  con.print_spaces(14);
  con.printf("     OFF:  bounded between f(x) = 0.0, %-6.2f\n", static_cast<double>(sim.amplitude));
  con.print_spaces(14);
  con.print("     ON:   symmetric about the 'x' axis.\n\n");
  con.print_newlines(5);
  con.print("Enter command letter:  ");
}

// M and T divide the net input: 0 (and a value that is no finite number)
// would make every activation meaningless, so such a value is refused. M is
// also saved in the network file, which would hold a tiny M as 0.
bool usable_temperature(float t) { return t != 0.0f && std::isfinite(t); }

void set_divisor(Simulator& sim, float& value, const char* name, bool (*usable)(float)) {
  const float typed = ask_new_value(sim, value);
  if (usable(typed)) {
    value = typed;
    return;
  }
  Console& con = sim.con;
  con.printf("\n%s must be a finite number other than 0; it stays %.2f.\n", name,
             static_cast<double>(value));
  con.pause_after_reply();
}

}  // namespace

float ask_new_value(Simulator& sim, float old) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("Enter new value:  ");
  float value = old;
  if (!con.read_float(value)) {
    // Not a number: the value stays, and the word is dropped so that the
    // menu does not read it as a command letter.
    con.discard_word();
    return old;
  }
  return value;
}

void toggle_symmetry(Simulator& sim) {
  sim.symmetric = sim.symmetric ? 0 : 1;
}

namespace {

const MenuCommand<Simulator> kTransferCommands[] = {
    {.letter = 'm',
     .run = [](Simulator& sim) { set_divisor(sim, sim.amplitude, "M", usable_amplitude); }},
    {.letter = 's', .run = toggle_symmetry},
    {.letter = 't',
     .run = [](Simulator& sim) { set_divisor(sim, sim.temperature, "T", usable_temperature); }},
    {.letter = 'q', .leaves = true},
};

const Menu<Simulator> kTransferMenu{kTransferCommands, "Enter one of these letters (", ", "};

}  // namespace

void transfer_menu(Simulator& sim) {
  kTransferMenu.run(sim, sim.con, draw_transfer_menu);
}

}  // namespace quorvel
