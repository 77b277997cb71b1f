// The main menu's t: loading a training set for the network in memory.
#include <cstdio>
#include <optional>
#include <string>

#include "base/format.h"
#include "base/memory.h"
#include "base/open_file.h"
#include "network/records.h"
#include "state/simulator.h"
#include "training/dialogues/training_dialogues.h"
#include "training/training_set.h"

namespace quorvel {

std::string read_set_file(Simulator& sim, const std::string& name, const char* what, TrainingSet& set,
                          std::optional<TrainingSet>* room) {
  std::FILE* fp = open_for_reading(name);
  if (!fp) return "Unable to open " + name + "\n";
  const std::string nothing = std::string("; no ") + what + " was loaded.\n";
  const int16_t n_in = count_input_nodes(sim.net);
  const int16_t n_out = count_output_nodes(sim.net);
  if (n_in < 1 || n_out < 1) {
    std::fclose(fp);
    return "The network's first or last layer has no nodes" + nothing;
  }
  // The set given as room goes whatever the outcome: its room is the new one's.
  if (room) room->reset();
  std::string shortage;
  TrainingRead read = TrainingRead::ok;
  {
    CharSource in = CharSource::of_file_blocks(fp);  // dropped before the file is closed
    memory::GrowthCheck growth(in);
    read = read_training_pairs(in, n_in, n_out, set, &growth);
    shortage = growth.message();
  }
  std::fclose(fp);
  switch (read) {
    case TrainingRead::ok:
      return "";
    case TrainingRead::no_number:
      return name + " holds no numbers" + nothing;
    case TrainingRead::not_a_number:
      return name + " holds a word that is not a number" + nothing;
    case TrainingRead::no_memory:
      set.clear();
      return shortage + "\n";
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
  sim.training_file = con.read_word();

  // Every failure leaves no training set, as a file that cannot be opened
  // does, and shows its message with a pause.
  TrainingSet set;
  const std::string message = read_set_file(sim, sim.training_file, "training set", set, &sim.training);
  if (message.empty()) {
    sim.training = std::move(set);
    return;
  }
  con.print(fit_lines(message));
  sim.training_file = "empty";
  sim.training.reset();
  con.pause_after_reply(22);
}

}  // namespace quorvel
