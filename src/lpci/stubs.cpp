// Placeholder until the command interpreter exists.
#include "shell/dialogues.h"

namespace quorvel {
void run_lpci(Simulator&) {}
}  // namespace quorvel
