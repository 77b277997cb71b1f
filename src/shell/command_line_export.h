// quorvel --export FORMAT NETWORK-FILE OUTPUT-FILE: the network file read,
// the export written through the safe replace, no menu shown.
#pragma once

#include <cstdio>

namespace quorvel {

// True when the command line is --export and what follows it.
bool is_export_command(int argc, char** argv);

// Returns the exit status: 0 when the file is written; 1, with the reason
// on `err`, when the network file is refused, the network cannot be
// exported so or the output is not written; 2, with the usage, for a wrong
// format or a missing or extra argument.
int run_export_command(int argc, char** argv, std::FILE* err);

}  // namespace quorvel
