// The network file: layer structure, nodes, edges and the learning
// parameters of a trained network, as plain text. Reading and writing
// here are pure: they work on a CharSource or a string, never the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/scan.h"
#include "base/status.h"
#include "network/records.h"

namespace quorvel::memory {
class GrowthCheck;
}

namespace quorvel {

// The numbers of the file's first line besides the layer count.
struct NetworkHeader {
  float eta = 0.0f;
  float alpha = 0.0f;
  int32_t epochs_run = 0;
  int16_t symmetric = 0;
  float amplitude = 1.0f;
  float eta_rate = 0.0f;
  float eta_bound = 0.0f;
};

struct NetworkFile {
  // ok; no_number when the file does not begin with a number (the layer
  // count); format for anything else that cannot be read or used;
  // no_memory, with the shortage, when the growth check refused the next
  // records.
  Status status;
  // The header as far as it was read: fields the file did not give keep
  // the values passed in, as a conversion that fails leaves its variable.
  NetworkHeader header;
  Network net;  // the whole network when status is ok; empty otherwise
};

// Reads a network file. These files are refused as a format error, after
// the header was read: a layer count below 1; an amplitude that is not
// usable; a negative or unreadable node count; node or edge lines that
// cannot be read, end early or put a node in another layer; an edge naming
// a missing node or layer.
// With a growth check, every record is counted in it before it is made.
NetworkFile parse_network(CharSource& in, const NetworkHeader& start,
                          memory::GrowthCheck* growth = nullptr);

// Takes the pieces of a text in order; false stops the writing.
using TextSink = std::function<bool(std::string_view)>;

// Hands the file's text for `net` with the given header to `put` in order,
// in pieces of a few megabytes, so that a save needs little more memory
// than the network. False when a put returned false (nothing more is put).
bool write_network_text(const Network& net, const NetworkHeader& header, const TextSink& put);

// The whole text at once.
std::string network_file_text(const Network& net, const NetworkHeader& header);

}  // namespace quorvel
