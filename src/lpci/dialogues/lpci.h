// The learning paradigms command interpreter: its command loop and
// menu-driven mode, the set and show commands and the annealing run.
#pragma once

#include <string>

#include "export/export.h"
#include "lpci/words.h"

namespace quorvel {

struct Simulator;

// The main menu's l (LEARN).
void run_lpci(Simulator& sim);

// Reads the next keyboard line (at most 79 characters) into `line` and its
// unsplit copy, and records it in the trace file while tracing is on.
void read_command_line(Simulator& sim, CommandLine& line);
void run_menu_mode(Simulator& sim);
void schedule_entry_screen(Simulator& sim);
// "?" and "help": the help file, paged on a terminal.
void show_help(Simulator& sim);
// Where an installed help file lives; the current folder is searched first.
std::string installed_help_path();

// One training run (bps, and b of the menu-driven mode); false when Ctrl-C
// or divergence cut it short, so that no further training of the same line
// follows.
bool train_once(Simulator& sim);
// "set WORD ...": the second word looked up in set's table.
void run_set(Simulator& sim, CommandLine& line);
// "save curve FILE".
void save_curve(Simulator& sim, CommandLine& line);
// "show curve" and "show curve log": the chart of the error curve.
void show_curve(Simulator& sim, CommandLine& line);

// "set test FILE", "set test off": the held-out test set.
void set_test(Simulator& sim, WordReader& words);
// "set stop N", "set stop off": early stopping.
void set_stop(Simulator& sim, WordReader& words);
// "show accuracy": accuracy and confusion matrix of both sets.
void show_accuracy(Simulator& sim);
// "export onnx FILE", "export c FILE", "export dot FILE": the network in
// memory written as `format` to the file named next on `line`.
void export_command(Simulator& sim, CommandLine& line, ExportFormat format);

void set_schedule(Simulator& sim, CommandLine& line);
void set_log(Simulator& sim, WordReader& words);
void set_trace(Simulator& sim, WordReader& words);

// Fills rows 1 and up of every annealing matrix with new random values
// between `lower` and `upper`, layer pairs from the last down, column 0 (the
// threshold) first.
void randomize_annealing_weights(Simulator& sim, float lower, float upper);
// Whether the annealing matrices are there or fit in memory; says how much
// they need when they do not.
bool annealing_matrices_fit(Simulator& sim);
// How an annealing run trains: on the compiled engine where that is faster
// (the command's way), on it whenever the layout allows, or always over the
// records. Every screen, log and number is the same either way.
enum class AnnealingEngine { when_faster, always, never };
void run_annealing(Simulator& sim, AnnealingEngine use);
void run_annealing(Simulator& sim);  // when_faster
// Adds the annealing matrices to the weights and thresholds they cover and
// clears the training history of edges and nodes.
void apply_annealing_weights(Simulator& sim);
// The two listings of a log block, written to the log file.
void log_network(Simulator& sim);
void log_annealing_weights(Simulator& sim);
void list_annealing_weights(Simulator& sim);

}  // namespace quorvel
