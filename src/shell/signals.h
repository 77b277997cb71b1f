// The signals of the whole program, and the recovery file written when a
// hang-up or SIGTERM ends a session at the terminal.
#pragma once

#include <string>

namespace quorvel {

struct Simulator;

// Set at the start. A write past the file-size limit fails (the save or
// write reports it) rather than ending the program. At the terminal
// (`terminal`), a hang-up or SIGTERM asks the program to end: a run stops
// after its epoch, the line being read ends, and the program ends by its
// usual way out; a second SIGTERM ends it at once.
void prepare_signals(bool terminal);

// When the end was asked for by a signal and the network has unsaved
// changes: writes it to a new recovery file in the current folder and says
// so on standard error. The file's name: quorvel-recovered-PID.net (with
// -1, -2, ... after the number when that name is taken).
void save_recovery_file(Simulator& sim);

// The recovery file's name for process `pid`, try `attempt` (0 first).
std::string recovery_file_name(long pid, int attempt);

// After the program's end was asked for by a signal, ends it by that
// signal (as though it had not been caught); else returns.
void end_by_signal_asked_for();

}  // namespace quorvel
