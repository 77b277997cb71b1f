// Shared pieces of the production dialogues: the two screen wrap rules,
// writing to the save file, reading typed vectors, and the layer-size
// check.
#pragma once

#include <vector>

#include "base/scan.h"
#include "productions/vector_reader.h"

namespace quorvel {

struct Simulator;
struct Node;

// Writes text to the save file when saving is on.
void save_text(Simulator& sim, const char* text);
// Writes " %8.5f" with the value to the save file when saving is on.
void save_value(Simulator& sim, float value);
// At the terminal, hands the save file's buffered text to the system, so
// that the file holds every production shown when the program waits.
void flush_save_at_terminal(Simulator& sim);

// The rule of seven, for vectors read from the production file: after the
// 7th, 14th, ... value, when more follow, the screen continues under the
// first value and the save file starts a new line. `column` starts at 1.
// Returns true when it wrapped.
bool wrap_rule_of_seven(Simulator& sim, int& column, bool more_follow);

// The rule of eight, for typed vectors and the outputs of keyboard and
// recurrent productions: after every 8th value, the last one included, the
// screen continues under the first value. Screen only. `column` starts at 0.
void wrap_rule_of_eight(Simulator& sim, int& column);

// Reads typed values into the activations of `first` and the nodes after
// it, saving each and wrapping by the rule of eight. A word that is not a
// number is dropped and the value read again.
void read_typed_vector(Simulator& sim, Node* first);

// Refuses productions on a network whose first or last layer has no nodes:
// prints the message and waits for Enter. Returns true when refused.
bool refuse_empty_layers(Simulator& sim);

}  // namespace quorvel
