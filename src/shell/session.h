// The session around the main menu: the files named on the command line,
// and, for a user at the terminal, the question before work is thrown away.
#pragma once

#include "shell/options.h"

namespace quorvel {

struct Simulator;

// Loads the files as the b and t dialogues would, answering their
// questions with the names given, before the main menu appears.
void load_start_files(Simulator& sim, const StartFiles& files);

// The main menu until the user quits. At the terminal, the end of input
// (Ctrl-D) with unsaved changes asks first; "n" goes back to the menu.
void run_main_menu(Simulator& sim);

// True when the program may end now: always for a script; at the terminal,
// when nothing is unsaved or the user says so.
bool quit_confirmed(Simulator& sim);

}  // namespace quorvel
