// The edit menu's growth checks: a node or an edge is added only when it
// fits in memory.
#pragma once

#include <string>

#include "base/status.h"

namespace quorvel {

struct Simulator;
struct Layer;

// Whether a node added to `layer`, with the edges that connecting it fully
// would make, fits: ok, or no_memory with the shortage.
Status node_fits(const Layer* layer);

// The refusal of a node dialogue: the message and the dialogue's pause.
void show_edit_refusal(Simulator& sim, const std::string& message);

}  // namespace quorvel
