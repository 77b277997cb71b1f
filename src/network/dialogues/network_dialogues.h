// The main menu's b (build or load a network) and s (save it), and the
// questions they share with the edit menu.
#pragma once

#include <cstdio>
#include <string>

#include "network/network_file.h"

namespace quorvel {

struct Simulator;

void build_or_load_network(Simulator& sim);  // b
void save_network(Simulator& sim);           // s

// Asks for a file name and reads the network from it.
void load_network(Simulator& sim);
// Reads a network from an open stream and installs it. Returns true on
// success; on failure it says why, pauses, and no network is left.
bool read_network_file(Simulator& sim, std::FILE* fp);
// The same from any source of characters.
bool read_network(Simulator& sim, CharSource& in);
// Writes the network in memory under `name`, keeping any earlier file of
// that name intact when writing fails. Reports failures on the console;
// false when the file was not written.
bool write_network_file(Simulator& sim, const std::string& name);
// The network file's text for the network in memory.
std::string network_file_text(const Simulator& sim);
// The header the network file holds, taken from the state.
NetworkHeader network_header(const Simulator& sim);
// Asks for the layer count and each layer's node count, then builds the
// layers and their nodes when all of it fits, with the edges of the full
// connection counted in when `connected`. False, with nothing built, when
// the count is not at least 1 or the whole does not fit (refused with the
// shortage message).
bool enter_layers(Simulator& sim, Network& net, bool connected = false);
void ask_random_interval(Simulator& sim);
// The refusal of a network too large for the memory: the shortage message
// and the dialogue's pause.
void show_memory_refusal(Simulator& sim, const std::string& message);

}  // namespace quorvel
