// The command line: quorvel [OPTION] [NETWORK [TRAINING-SET]].
#pragma once

#include <cstdio>
#include <string>

namespace quorvel {

// Files named on the command line, loaded before the main menu appears.
struct StartFiles {
  std::string network;
  std::string training;
};

// Reads the arguments into `files`. Returns -1 to go on and start the
// simulator, else the exit status after --help, --version, --import-csv
// or --export (the conversion or the export is made here) or a wrong
// argument (usage on `err`, status 2).
int parse_options(int argc, char** argv, StartFiles& files, std::FILE* out, std::FILE* err);

void print_usage(std::FILE* to);

// The status after text meant for `out` was printed: 0, or 1 with a
// message on `err` when it could not all be written (a full disk, a closed
// standard output).
int status_after_writing(std::FILE* out, std::FILE* err);
void print_version(std::FILE* to);

}  // namespace quorvel
