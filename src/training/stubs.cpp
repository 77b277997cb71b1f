// Placeholders until the training dialogues exist: each returns to the menu.
#include "shell/dialogues.h"

namespace quorvel {
void load_training_set(Simulator&) {}
void find_error(Simulator&) {}
void adjust_training_parameters(Simulator&) {}
void ask_epochs_to_run(Simulator&, int16_t&) {}
void ask_converge_mode(Simulator&, int16_t&, std::string&) {}
void transfer_menu(Simulator&) {}
}  // namespace quorvel

#include "training/training.h"

namespace quorvel {
float compute_error(Simulator&) { return 0.0f; }
void train(Simulator&, int16_t&, int16_t, int16_t) {}
}  // namespace quorvel
