// The last line of defence against a failed allocation: the command that
// met it ends with a message instead of the program.
#pragma once

namespace quorvel {

struct Simulator;

// After std::bad_alloc in a main menu command or a file named on the
// command line: shows the message with a pause. The loaders install a
// network or a training set only when it is whole, so nothing half made
// is left to drop.
void recover_from_bad_alloc(Simulator& sim);

// The message, for the end of the program, when even that failed.
void report_bad_alloc_at_end();

}  // namespace quorvel
