// The main menu's training dialogues (t, a, n, c, f, m) and the training
// run that the interpreter and the annealing run call.
#pragma once

#include <cstdint>
#include <string>

#include "network/records.h"
#include "training/epoch.h"

namespace quorvel {

struct Simulator;

void load_training_set(Simulator& sim);           // t
void adjust_training_parameters(Simulator& sim);  // a
void ask_epochs_to_run(Simulator& sim, int32_t& count);  // n
void ask_converge_mode(Simulator& sim);           // c
void find_error(Simulator& sim);                  // f
void transfer_menu(Simulator& sim);               // m

// Half the sum of squared output errors over the training set. Shows a
// message and returns 0 when there is no training set or no network.
float compute_error(Simulator& sim);

// Reads a set in the training-set format from `name` for the network in
// memory, with the checks of load_training_set. On success `set` holds it
// and the result is empty; otherwise the result is the message that says
// why nothing was loaded (`what` names the set in it, "training set" or
// "test set"), ending in a line end.
std::string read_set_file(Simulator& sim, const std::string& name, const char* what, TrainingSet& set);
// The line that says the test set was dropped for not fitting the network.
void say_test_set_dropped(Simulator& sim);

// One training run: clears the screen, runs up to `count` epochs (stopping
// early when `converge` is set) and adds the epochs done to sim.epochs_run.
// Ctrl-C during the run ends it at the end of the current epoch. Says in
// one line when the run was interrupted or diverged; the result tells how
// it ended, so that a caller running several trainings in a row can stop too.
// With `compiled` given, the run trains on that engine, compiled by the
// caller for this network and set, and leaves writing it back to the caller.
RunEnd train(Simulator& sim, int32_t count, bool converge, engine::Engine* compiled = nullptr);
// The same with the number of epochs to run and the converge mode as set.
RunEnd train(Simulator& sim);

}  // namespace quorvel
