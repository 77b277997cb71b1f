// quorvel --import-csv CSV-FILE [OPTION...] OUTPUT: a CSV file converted
// into a training set or a production file, without the menus.
#pragma once

#include <cstdio>

namespace quorvel {

// True when the arguments hold --import-csv (before a "--").
bool is_import_command(int argc, char** argv);

// Reads the arguments, converts, writes the files. Returns the exit status:
// 0 done, 1 a file that cannot be read, converted or written (the message
// on `err`, no output left half-written), 2 a wrong option (with the usage).
int run_import_command(int argc, char** argv, std::FILE* out, std::FILE* err);

void print_import_usage(std::FILE* to);

}  // namespace quorvel
