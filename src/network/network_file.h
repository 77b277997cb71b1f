// The network file: layer structure, nodes, edges and the learning
// parameters of a trained network, as plain text.
#pragma once

#include <cstdio>
#include <string>

namespace quorvel {

struct Simulator;

// Dialogue: asks for a file name and reads the network from it.
void load_network(Simulator& sim);
// Reads a network from an open stream into the simulator. Returns true on
// success; on failure no network is left and the name is "empty".
bool read_network_file(Simulator& sim, std::FILE* fp);
// Writes the network in memory under `name`, keeping any earlier file of
// that name intact when writing fails. Reports failures on the console.
void write_network_file(Simulator& sim, const std::string& name);
// The network file's text for the network in memory.
std::string network_file_text(const Simulator& sim);
// Replaces `path` with `contents` safely. Returns false on any failure,
// leaving an earlier file of that name as it was; `open_failed` tells
// whether the file could not even be created.
bool replace_file(const std::string& path, const std::string& contents, bool& open_failed);

}  // namespace quorvel
