// The simulator state: everything the program knows lives in one object,
// handed to every dialogue.
//
// Flags that only say whether something is there are worked out from the
// thing itself (a network, a training set, an open file), so that the two
// cannot disagree; they keep their names as accessors.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "lpci/annealing_matrices.h"
#include "network/forward.h"
#include "network/records.h"
#include "training/epoch.h"
#include "training/error_curve.h"

namespace quorvel {

// An open C stream that is closed when its owner lets it go.
struct FileCloser {
  void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Closes the stream now; false when closing reported an error (its last
// writes may be lost). A null handle is not closed and gives false.
bool close_file(FileHandle& file);

// The settings every start of the program begins with; these initial
// values are the program's defaults.
struct Settings {
  LearningRates rates;  // eta, alpha and the bound and step of eta's rise
  float target_error = 0.099999994f;
  float last_error = 0.0f;
  int32_t epochs_to_run = 0;
  bool converge_mode = false;
  int32_t epochs_run = 0;

  // Transfer function.
  float amplitude = 1.0f;
  float temperature = 1.0f;
  int16_t symmetric = 0;

  // Random weights.
  float rand_lower = -1.0f;
  float rand_upper = 1.0f;
  float rand_seed = 1.0f;

  std::string network_name = "empty";
  std::string training_file = "empty";
  std::string production_file = "empty";
  std::string production_save_file = "empty";

  // Productions.
  bool recurrent_productions = false;
  int16_t recurrence_count = 0;

  // Interpreter.
  bool leave_interpreter = false;
  bool schedule_used = false;  // the schedule set last has been run once
  struct ScheduleStep {
    int32_t epochs = 0;
    float lower = 0.0f;
    float upper = 0.0f;
  };
  std::vector<ScheduleStep> schedule;  // the triples of the last set schedule; empty: none set
};

struct Simulator : Settings {
  explicit Simulator(Console& console) : con(console) {}
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  Console& con;

  // The network in memory (no layers when there is none) and the annealing
  // matrices sized by its layers as they were when it was built or loaded.
  Network net;
  AnnealingMatrices annealing;
  const std::string unnamed_label = "unnamed";

  // Makes `network` the one in memory under `name`, its layer sizes
  // recorded for the annealing matrices, which start as zeros.
  void install_network(Network network, std::string name);
  // Drops the network in memory; `name` is what the menu shows instead.
  void drop_network(std::string name);
  bool network_defined() const { return net.first_layer != nullptr; }

  // The training set, when one is loaded.
  std::optional<TrainingSet> training;
  bool training_loaded() const { return training.has_value(); }
  // The set's pairs and rows; nothing when no set is loaded.
  TrainingView training_view() const { return training ? training->view() : TrainingView{}; }
  // The first pair, null when no set is loaded.
  const TrainingPair* training_pairs() const { return training_view().pairs; }

  // A held-out test set, when one is given: its error is shown beside the
  // training error; it is never trained on.
  std::optional<TrainingSet> test_set;
  std::string test_file;
  TrainingView test_view() const { return test_set ? test_set->view() : TrainingView{}; }
  // Drops the test set when its pairs no longer fit the network's first
  // and last layers (read for other sizes); true when it did.
  bool drop_unfit_test_set();
  // Early stopping: a run ends after this many progress lines without a
  // lower test error, the best network put back. 0: off.
  int32_t stop_after = 0;

  // When set, used instead of the clock at start-up (tests).
  std::optional<float> fixed_seed;

  // Open files. The production input file stays open from its selection;
  // the save file while productions are saved.
  FileHandle production_fp;
  FileHandle production_save_fp;
  bool production_open() const { return production_fp != nullptr; }
  bool save_productions() const { return production_save_fp != nullptr; }
  // The annealing log and the trace file of command lines. Entering the
  // interpreter turns logging off and leaves the log file open.
  FileHandle log_fp;
  bool log_paused = false;
  FileHandle trace_fp;
  bool log_on() const { return log_fp && !log_paused; }
  bool trace_on() const { return trace_fp != nullptr; }

  const char* converge_label() const { return converge_mode ? "ON" : "OFF"; }
  const char* symmetry_label() const { return symmetric ? "ON" : "OFF"; }
  Transfer transfer() const { return Transfer{amplitude, temperature, symmetric}; }
  // The next value of the random weight generator, between the bounds set
  // last (by a new network's dialogue or a schedule).
  float random_weight();

  // Closes (and so flushes) every file that is still open.
  void close_open_files();

  // Since the network was last built, loaded or saved: whether it changed
  // (trained, annealed, edited), and the error of every 20th epoch of its
  // training runs.
  bool unsaved_changes = false;
  ErrorCurve error_curve;
};

}  // namespace quorvel
