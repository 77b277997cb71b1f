// The edit menu's growth checks: a node or an edge is added only when it
// fits in memory.
#pragma once

#include <string>

namespace quorvel {

struct Simulator;
struct Layer;

// Whether a node added to `layer`, with the edges that connecting it fully
// would make, fits; the shortage message in `message` when it does not.
bool node_fits(const Layer* layer, std::string& message);

// The refusal of a node dialogue: the message and the dialogue's pause.
void show_edit_refusal(Simulator& sim, const std::string& message);

}  // namespace quorvel
