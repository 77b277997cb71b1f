// quorvel-bench's second table: the commands a user waits for (reading and
// writing files, and one training epoch for scale), timed on the benchmark's
// networks, with another library's counterparts beside them when it is
// installed.
#pragma once

#include <memory>
#include <string>

#include "bench/workloads.h"

namespace quorvel::bench {

// Where a command's files live and what they were made from.
struct CommandSetup {
  const Workload& workload;
  Problem& problem;
  std::string network_file;  // this program's network file of the problem
  std::string set_file;      // this program's training-set file of the problem
  std::string folder;        // for files written while timing
  std::string production_file = "";  // 2000 input vectors of the problem, a vector a line
};

// Another library doing the same commands on a network of the same layers
// and the same numbers. Each returns the seconds of one run of the command.
class PeerCommands {
 public:
  virtual ~PeerCommands() = default;
  virtual const char* name() const = 0;
  virtual double load_network() = 0;
  virtual double load_set() = 0;
  virtual double save_network() = 0;
};

// The peer when the bench was built with one; null otherwise.
std::unique_ptr<PeerCommands> make_peer(const CommandSetup& setup);

// Prints the table. `quick` shortens every measurement.
void print_command_table(bool quick, const char* only = nullptr);

// Runs one command of the table over and over for `seconds`, for a
// profiler; prints the least and the mean time of a run.
int profile_command(const char* workload, const char* command, double seconds);

}  // namespace quorvel::bench
