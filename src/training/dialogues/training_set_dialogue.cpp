// The main menu's t: loading a training set for the network in memory.
#include <cstdio>

#include "base/memory.h"
#include "base/open_file.h"
#include "network/records.h"
#include "state/simulator.h"
#include "training/dialogues/training_dialogues.h"
#include "training/training_set.h"

namespace quorvel {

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
  auto refuse = [&](const std::string& message) {
    con.print(message);
    sim.training_file = "empty";
    sim.training.reset();
    con.pause_after_reply(22);
  };

  std::FILE* fp = open_for_reading(sim.training_file);
  if (!fp) {
    refuse("Unable to open " + sim.training_file + "\n");
    return;
  }
  const int16_t n_in = count_input_nodes(sim.net);
  const int16_t n_out = count_output_nodes(sim.net);
  if (n_in < 1 || n_out < 1) {
    std::fclose(fp);
    refuse("The network's first or last layer has no nodes; no training set was loaded.\n");
    return;
  }
  // The set in memory goes whatever the outcome: its room is the new one's.
  sim.training.reset();
  TrainingSet set;
  memory::GrowthCheck growth(fp);
  TrainingRead read = TrainingRead::ok;
  {
    CharSource in = CharSource::of_file_blocks(fp);  // dropped before the file is closed
    read = read_training_pairs(in, n_in, n_out, set, &growth);
  }
  std::fclose(fp);
  switch (read) {
    case TrainingRead::ok:
      sim.training = std::move(set);
      return;
    case TrainingRead::no_number:
      refuse(sim.training_file + " holds no numbers; no training set was loaded.\n");
      return;
    case TrainingRead::not_a_number:
      refuse(sim.training_file + " holds a word that is not a number; no training set was loaded.\n");
      return;
    case TrainingRead::no_memory:
      set.clear();
      refuse(growth.message() + "\n");
      return;
  }
}

}  // namespace quorvel
