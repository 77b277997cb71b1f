// The dialogues the main menu dispatches to, one per command letter.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

struct Simulator;

void build_or_load_network(Simulator& sim);                       // b
void load_training_set(Simulator& sim);                           // t
void production_menu(Simulator& sim);                             // p
void edit_menu(Simulator& sim);                                   // e
void save_network(Simulator& sim);                                // s
void run_lpci(Simulator& sim);                                    // l
void transfer_menu(Simulator& sim);                               // m
void ask_converge_mode(Simulator& sim, int16_t& flag, std::string& label);  // c
void adjust_training_parameters(Simulator& sim);                  // a
void find_error(Simulator& sim);                                  // f
void ask_epochs_to_run(Simulator& sim, int32_t& count);           // n

// The production menu's v: the listing of the production input file.
void view_production_file(Simulator& sim);

}  // namespace quorvel
