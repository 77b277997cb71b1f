// Placeholder until the production menu exists.
#include "shell/dialogues.h"

namespace quorvel {
void production_menu(Simulator&) {}
}  // namespace quorvel
