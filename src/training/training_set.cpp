#include "training/training_set.h"

#include <sys/stat.h>

#include <cstdio>

#include "console/memory.h"
#include "network/footprint.h"
#include "network/records.h"
#include "shell/dialogues.h"
#include "shell/simulator.h"

namespace quorvel {

namespace {

// Appends one value to a vector, keeping track of its tail.
void append_value(TrainingSet& set, VectorValue*& head, VectorValue*& tail, float v) {
  VectorValue* cell = set.new_vector_value();
  cell->value = v;
  if (tail) {
    tail->next = cell;
  } else {
    head = cell;
  }
  tail = cell;
}

// Opens a file for reading; a folder counts as a file that cannot be opened.
std::FILE* open_for_reading(const std::string& name) {
  std::FILE* fp = std::fopen(name.c_str(), "r");
  struct stat info {};
  if (fp && (fstat(fileno(fp), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(fp);
    fp = nullptr;
  }
  return fp;
}

}  // namespace

TrainingRead read_training_pairs(CharSource& in, int16_t n_in, int16_t n_out, TrainingSet& set,
                                 memory::GrowthCheck* growth) {
  const std::uint64_t pair_size =
      pair_bytes() + static_cast<std::uint64_t>(n_in + n_out) * value_bytes();
  // One number is always read ahead; a read that fails keeps the last one,
  // so a pair cut short is filled up with the file's last number.
  float v = 0.0f;
  Scan r = scan_float(in, v);
  if (r == Scan::end) return TrainingRead::no_number;
  if (r == Scan::mismatch) return TrainingRead::not_a_number;
  TrainingPair* last_pair = nullptr;
  for (;;) {
    if (growth && !growth->add(pair_size)) return TrainingRead::no_memory;
    TrainingPair* pair = set.new_training_pair();
    if (last_pair) {
      last_pair->next = pair;
    } else {
      set.first = pair;
    }
    last_pair = pair;
    VectorValue* tail = nullptr;
    for (int k = 0; k < n_in; ++k) {
      append_value(set, pair->inputs, tail, v);
      r = scan_float(in, v);
      if (r == Scan::mismatch) return TrainingRead::not_a_number;
    }
    tail = nullptr;
    for (int k = 0; k < n_out; ++k) {
      append_value(set, pair->outputs, tail, v);
      r = scan_float(in, v);
      if (r == Scan::mismatch) return TrainingRead::not_a_number;
    }
    // The read right after the pair's last target met the end of the file.
    if (r == Scan::end) return TrainingRead::ok;
  }
}

void load_training_set(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (!sim.network_defined) {
    con.print("A network has to be SPECIFIED before opening ");
    con.print("a training set.");
    con.print_newlines(20);
    con.print("Press 'enter' to continue:  ");
    con.wait_for_enter();
    return;
  }
  con.print("Enter the file name of the training set: ");
  sim.training_file = con.read_word();

  // Every failure leaves no training set, as a file that cannot be opened
  // does, and shows its message with a pause.
  auto refuse = [&](const std::string& message) {
    con.print(message);
    sim.training_file = "empty";
    sim.training = TrainingSet();
    sim.training_loaded = 0;
    con.print_newlines(22);
    con.wait_for_enter();
    con.print("Press 'enter' to continue:  ");
    con.wait_for_enter();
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
  sim.training = TrainingSet();
  sim.training_loaded = 0;
  TrainingSet set;
  CharSource in = CharSource::of_file(fp);
  memory::GrowthCheck growth(fp);
  const TrainingRead read = read_training_pairs(in, n_in, n_out, set, &growth);
  std::fclose(fp);
  switch (read) {
    case TrainingRead::ok:
      sim.training = std::move(set);
      sim.training_loaded = 1;
      return;
    case TrainingRead::no_number:
      refuse(sim.training_file + " holds no numbers; no training set was loaded.\n");
      return;
    case TrainingRead::not_a_number:
      refuse(sim.training_file + " holds a word that is not a number; no training set was loaded.\n");
      return;
    case TrainingRead::no_memory:
      set = TrainingSet();
      refuse(growth.message() + "\n");
      return;
  }
}

}  // namespace quorvel
