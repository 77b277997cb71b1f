// Small text helpers of the interpreter.
#pragma once

#include <string>

#include "base/format.h"

namespace quorvel {

struct Simulator;

// The rows of the annealing matrices listing, each line led by `lead`.
std::string annealing_weights_rows(const Simulator& sim, const char* lead);

// Writes to the log file when one is open, and flushes it so that a written
// block is on disk. Write errors are not reported: the run goes on.
void write_log(Simulator& sim, const std::string& text);

}  // namespace quorvel
