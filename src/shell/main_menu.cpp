#include "shell/main_menu.h"

#include <cstring>

#include "shell/dialogues.h"
#include "shell/session.h"
#include "shell/simulator.h"

namespace quorvel {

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
  con.printf("Symmetry: %-4s    M:  %-6.2f  T:  %6.2f\n", sim.symmetry_label.c_str(),
             static_cast<double>(sim.amplitude), static_cast<double>(sim.temperature));
  con.print("  (c)  Cycle until error converges      ");
  con.printf("%-4s         target:  %-9.6f\n", sim.converge_label.c_str(),
             static_cast<double>(sim.target_error));
  con.print("  (a)  Adjust training parameters       ");
  con.printf("present eta:          %-9.6f\n", static_cast<double>(sim.eta));
  con.print_spaces(40);
  con.printf("present alpha:        %-9.6f\n", static_cast<double>(sim.alpha));
  con.print_spaces(40);
  con.printf("eta bounded by:       %-9.6f\n", static_cast<double>(sim.eta_bound));
  con.print_spaces(40);
  con.printf("eta increasing rate:  %-9.6f\n", static_cast<double>(sim.eta_rate));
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

void main_menu(Simulator& sim) {
  Console& con = sim.con;
  for (;;) {
    draw_main_menu(sim);
    char letter = con.read_command_letter();
    while (letter == '\0' || !std::strchr("bpmesltafnchq", letter)) {
      con.print("\nEnter one of (b p m e s l t a f n c h q):  ");
      letter = con.read_command_letter();
    }
    switch (letter) {
      case 'a': adjust_training_parameters(sim); break;
      case 'b': build_or_load_network(sim); break;
      case 'c': ask_converge_mode(sim, sim.converge_mode, sim.converge_label); break;
      case 'e': edit_menu(sim); break;
      case 'f': find_error(sim); break;
      case 'h': break;
      case 'l': run_lpci(sim); break;
      case 'm': transfer_menu(sim); break;
      case 'n': ask_epochs_to_run(sim, sim.epochs_to_run); break;
      case 'p': production_menu(sim); break;
      case 'q':
        if (quit_confirmed(sim)) return;
        break;
      case 's': save_network(sim); break;
      case 't': load_training_set(sim); break;
    }
  }
}

}  // namespace quorvel
