// The main menu's t: loading a training set for the network in memory.
#include <cassert>
#include <cstdio>
#include <string>

#include "base/format.h"
#include "base/memory.h"
#include "base/open_file.h"
#include "network/records.h"
#include "state/simulator.h"
#include "training/dialogues/training_dialogues.h"
#include "training/training_set.h"

namespace quorvel {

std::string read_set_file(Simulator& sim, const std::string& name, const char* what, TrainingSet& set) {
  // Closed however the read ends, a failed allocation included.
  FileHandle file(open_for_reading(name));
  if (!file) return "Unable to open " + name + "\n";
  const std::string nothing = std::string("; no ") + what + " was loaded.\n";
  const int16_t n_in = count_input_nodes(sim.net);
  const int16_t n_out = count_output_nodes(sim.net);
  if (n_in < 1 || n_out < 1) return "The network's first or last layer has no nodes" + nothing;
  Status read;
  {
    CharSource in = CharSource::of_file_blocks(file.get());  // dropped before the file is closed
    memory::GrowthCheck growth(in);
    read = read_training_pairs(in, n_in, n_out, set, &growth);
  }
  file.reset();
  switch (read.kind()) {
    case Status::Kind::ok:
      return "";
    case Status::Kind::no_number:
      return name + " holds no numbers" + nothing;
    case Status::Kind::not_a_number:
      return name + " holds a word that is not a number" + nothing;
    case Status::Kind::no_memory:
      set.clear();
      return read.message() + "\n";
    default:
      assert(false && "the reader fails in no other way");
  }
  return "";
}

void load_training_set(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (!sim.network_defined()) {
    con.print("A network has to be SPECIFIED before opening ");
    con.print("a training set.");
    con.pause(20);
    return;
  }
  con.print("Enter the file name of the training set: ");
  const std::string name = con.read_word();

  // The set in memory goes whatever the outcome (its room is the new
  // one's). A new one is installed, under its name, only when read whole:
  // every failure, a read cut short by a failed allocation included,
  // leaves no training set and no name, and shows its message with a pause.
  sim.training.reset();
  sim.training_file = "empty";
  TrainingSet set;
  const std::string message = read_set_file(sim, name, "training set", set);
  if (message.empty()) {
    sim.training = std::move(set);
    sim.training_file = name;
    return;
  }
  con.print(fit_lines(message));
  con.pause_after_reply(22);
}

}  // namespace quorvel
