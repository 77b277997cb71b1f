/*
 * Draws the main menu and runs the command picked there, over and over, until a quit is confirmed.
 * Each pass redraws the whole screen from the fields of the one Simulator, so whatever the last
 * command changed shows up without a separate refresh. The letter read picks an entry of a table,
 * whose function gets that same Simulator. A failed allocation inside a command ends only that
 * command, while other exceptions pass to the caller.
 */
#include "shell/main_menu.h"

#include "console/menu.h"
#include <new>

#include "shell/dialogues.h"
#include "shell/out_of_memory.h"
#include "shell/session.h"
#include "state/simulator.h"

namespace quorvel {

// The letters here are plain text and not taken from kMainCommands, so a new command needs a line
// in both.
void draw_main_menu(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("\n                          MAIN MENU\n\n\n");
  con.print("  (b)  Build or load network            ");
  con.printf("Network:          %s\n", sim.network_name.c_str());
  con.print("  (t)  Specify training set file        ");
  con.printf("File:             %s\n", sim.training_file.c_str());
  con.print("  (p)  Productions menu\n");
  con.print("  (e)  Edit and view menu\n");
  con.print("  (s)  Save network\n");
  con.print("  (l)  LEARN\n");
  con.print("  (m)  Transfer function menu           ");
  con.printf("Symmetry: %-4s    M:  %-6.2f  T:  %6.2f\n", sim.symmetry_label(),
             static_cast<double>(sim.amplitude), static_cast<double>(sim.temperature));
  con.print("  (c)  Cycle until error converges      ");
  con.printf("%-4s         target:  %-9.6f\n", sim.converge_label(),
             static_cast<double>(sim.target_error));
  con.print("  (a)  Adjust training parameters       ");
  con.printf("present eta:          %-9.6f\n", static_cast<double>(sim.rates.eta));
  // The text before the value column is 40 characters wide, so 40 spaces line up the three values
  // without a letter under eta.
  con.print_spaces(40);
  con.printf("present alpha:        %-9.6f\n", static_cast<double>(sim.rates.alpha));
  con.print_spaces(40);
  con.printf("eta bounded by:       %-9.6f\n", static_cast<double>(sim.rates.eta_bound));
  con.print_spaces(40);
  con.printf("eta increasing rate:  %-9.6f\n", static_cast<double>(sim.rates.eta_rate));
  con.print("  (f)  Find error                       ");
  con.printf("error:                %-12.9f\n", static_cast<double>(sim.last_error));
  con.print("  (n)  Number of epochs to run:         ");
  con.printf("                      %-8d\n", sim.epochs_to_run);
  con.print("       Epochs that have been run:       ");
  con.printf("                      %-8d\n", sim.epochs_run);
  con.print("  (q)  Quit\n");
  con.print("\n");
  if (sim.network_name == sim.unnamed_label) con.print("To name a network select (s), 'save'.");
  con.print("\n\n");
  con.print("Enter command letter:  ");
}

namespace {

using Command = MenuCommand<Simulator>;

// `run` may be left unset: h has no function and only redraws, and q has `leaves` instead, which
// is why main_menu tests both before it calls anything.
const Command kMainCommands[] = {
    {.letter = 'b', .run = build_or_load_network},
    {.letter = 'p', .run = production_menu},
    {.letter = 'm', .run = transfer_menu},
    {.letter = 'e', .run = edit_menu},
    {.letter = 's', .run = save_network},
    {.letter = 'l', .run = run_lpci},
    {.letter = 't', .run = load_training_set},
    {.letter = 'a', .run = adjust_training_parameters},
    {.letter = 'f', .run = find_error},
    {.letter = 'n', .run = [](Simulator& sim) { ask_epochs_to_run(sim, sim.epochs_to_run); }},
    {.letter = 'c', .run = ask_converge_mode},
    {.letter = 'h'},  // accepted, and only draws the menu again
    {.letter = 'q', .leaves = true},
};

const Menu<Simulator> kMainMenu{kMainCommands, "\nEnter one of (", " "};

}  // namespace

void main_menu(Simulator& sim) {
  for (;;) {
    draw_main_menu(sim);
    const Command& command = kMainMenu.read(sim.con);
    if (command.leaves) {
      if (quit_confirmed(sim)) return;
      continue;
    }
    // Only the command is inside the try: a std::bad_alloc from the drawing or the reading leaves
    // main_menu.
    try {
      if (command.run) command.run(sim);
    } catch (const std::bad_alloc&) {
      recover_from_bad_alloc(sim);
    }
  }
}

}  // namespace quorvel
