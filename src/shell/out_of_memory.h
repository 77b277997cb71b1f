// The last line of defence against a failed allocation: the command that
// met it ends with a message instead of the program.
#pragma once

namespace quorvel {

struct Simulator;

// After std::bad_alloc in the main menu's command `letter`: drops what the
// command was building (a network, a training set), so that nothing half
// made counts as loaded, and shows the message with a pause.
void recover_from_bad_alloc(Simulator& sim, char letter);

// The message, for the end of the program, when even that failed.
void report_bad_alloc_at_end();

}  // namespace quorvel
