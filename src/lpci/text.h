// Small text helpers of the interpreter.
#pragma once

#include <string>

namespace quorvel {

struct Simulator;

// Appends printf-formatted text to `out`.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The rows of the annealing matrices listing, each line led by `lead`.
std::string annealing_weights_rows(Simulator& sim, const char* lead);

// Writes to the log file when one is open, and flushes it so that a written
// block is on disk. Write errors are not reported: the run goes on.
void write_log(Simulator& sim, const std::string& text);

}  // namespace quorvel
