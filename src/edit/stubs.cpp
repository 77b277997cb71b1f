// Placeholders until the edit and view menu exists.
#include "shell/dialogues.h"

namespace quorvel {
void edit_menu(Simulator&) {}
void view_production_file(Simulator&) {}
}  // namespace quorvel
