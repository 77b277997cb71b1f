// Productions: recall of the network on input vectors typed at the keyboard
// or read from the production input file, also recurrently, with the
// results optionally written to the production save file.
#pragma once

#include <cstdint>

namespace quorvel {

struct Simulator;

// The main menu's p.
void production_menu(Simulator& sim);
// The view production file option (v).
void view_production_file(Simulator& sim);

// The production menu's letters.
void specify_production_file(Simulator& sim);  // p
void choose_save_file(Simulator& sim);         // s
void productions_from_file(Simulator& sim);    // f
void productions_from_keyboard(Simulator& sim);  // k
// v: the listing of the production input file.
void view_production_file(Simulator& sim);

// One recurrent production: the outputs of each cycle become the next
// inputs. With from_keyboard false the first vector of the production file
// is used; the caller has checked the network and rewound the file.
void run_recurrent_productions(Simulator& sim, bool from_keyboard);

// Closes the production save file at the program's end; false, after a
// message on standard error, when productions could not all be written.
bool close_production_save_at_end(Simulator& sim);

}  // namespace quorvel
