// The set command: annealing schedule, log file and command tracing.
#include <cstdio>
#include <vector>

#include "base/scan.h"
#include "lpci/dialogues/lpci.h"
#include "state/simulator.h"

namespace quorvel {

namespace {

// A schedule word that is no number: set schedule owns the rest of its line,
// so no word of it is taken as a command.
void refuse_schedule(Simulator& sim, CommandLine& line) {
  sim.con.print("Invalid command string\n");
  line.words.drop_rest();
}

}  // namespace

void set_schedule(Simulator& sim, CommandLine& line) {
  Console& con = sim.con;
  sim.schedule.clear();
  std::vector<Simulator::ScheduleStep> steps;
  std::optional<std::string> word = line.words.next_word();
  if (!word) {
    con.print("Invalid command string\n");
    return;
  }
  while (word) {
    int32_t epochs = 0;
    // A word that does not begin with a number (one that fits an epoch
    // count) is no schedule value.
    if (!parse_int32_prefix(*word, epochs)) {
      refuse_schedule(sim, line);
      return;
    }
    word = line.words.next_word();
    if (!word) {
      con.print("No lower and upper value specified\n");
      return;
    }
    if (!parse_float_prefix(*word, sim.rand_lower)) {
      refuse_schedule(sim, line);
      return;
    }
    word = line.words.next_word();
    if (!word) {
      con.print("No lower or upper value specified\n");
      return;
    }
    if (!parse_float_prefix(*word, sim.rand_upper)) {
      refuse_schedule(sim, line);
      return;
    }
    steps.push_back({epochs, sim.rand_lower, sim.rand_upper});
    if (!annealing_matrices_fit(sim)) {
      line.words.drop_rest();
      return;
    }
    randomize_annealing_weights(sim, sim.rand_lower, sim.rand_upper);
    con.printf("Annealing schedule set to %d epochs\n", epochs);
    con.printf("Annealing weights randomized to values between %f and %f\n",
               static_cast<double>(sim.rand_lower), static_cast<double>(sim.rand_upper));
    word = line.words.next_word();
  }
  sim.schedule_used = false;
  sim.schedule = std::move(steps);
}

void set_log(Simulator& sim, WordReader& words) {
  Console& con = sim.con;
  std::optional<std::string> name = words.next_word();
  if (!name) {
    if (!sim.log_fp) {
      con.print("Can't close log file\n");
      return;
    }
    // The stream is gone whether or not its last write succeeded.
    const bool closed = close_file(sim.log_fp);
    con.print(closed ? "Log file closed\n" : "Can't close log file\n");
    return;
  }
  // A new log replaces the open one, which is closed first.
  sim.log_fp.reset();
  sim.log_fp.reset(std::fopen(name->c_str(), "w"));
  if (!sim.log_fp) {
    con.printf("Can't open logging file: %s\n", name->c_str());
    return;
  }
  sim.log_paused = false;
  con.printf("Logging annealing performance data to %s\n", name->c_str());
}

void set_trace(Simulator& sim, WordReader& words) {
  Console& con = sim.con;
  std::optional<std::string> what = words.next_word();
  if (!what) {
    con.print("No parameter of 'set trace' specified\n");
  } else if (*what == "on") {
    sim.trace_fp.reset();
    sim.trace_fp.reset(std::fopen("trace.cmd", "w"));
    if (!sim.trace_fp) con.print("Can't create trace file trace.cmd, tracing is off\n");
  } else if (*what == "off") {
    if (!sim.trace_fp) {
      con.print("Can't close trace file\n");
      return;
    }
    const bool closed = close_file(sim.trace_fp);
    if (!closed) con.print("Can't close trace file\n");
  } else {
    con.print("Unexpected parameter of 'set trace'\n");
  }
}

}  // namespace quorvel
