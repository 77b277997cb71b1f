// The simulator state: everything the program knows lives in one object,
// handed to every dialogue.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/records.h"
#include "console/console.h"
#include "shell/options.h"
#include "training/error_curve.h"

namespace quorvel {

struct Simulator {
  explicit Simulator(Console& console) : con(console) {}
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  Console& con;

  // Network and per-layer tables.
  Network net;  // net.first_layer is the network in memory
  int16_t layer_count = 0;
  std::vector<int16_t> layer_sizes;  // node count of layer k at index k - 1
  // Slot i (1 .. layer_count - 1): the matrix of layer pair i, rows
  // n(i+1) + 1 by columns n(i) + 1, stored row after row. Slot 0 unused.
  std::vector<std::vector<float>> annealing_weights;
  std::vector<int16_t> annealing_columns;
  int16_t annealing_weights_allocated = 0;
  int16_t network_defined = 0;
  std::string network_name = "empty";
  const std::string unnamed_label = "unnamed";

  // Training set and learning parameters.
  TrainingSet training;  // training.first is the list of pairs
  int16_t training_loaded = 0;
  std::string training_file = "empty";
  float eta = 0.01f;
  float alpha = 0.9f;
  float eta_bound = 0.7f;
  float eta_rate = 0.01f;
  float target_error = 0.099999994f;
  float last_error = 0.0f;
  int16_t epochs_to_run = 0;
  int16_t converge_mode = 0;
  std::string converge_label = "OFF";
  int16_t epochs_run = 0;

  // Transfer function.
  float amplitude = 1.0f;
  float temperature = 1.0f;
  int16_t symmetric = 0;
  std::string symmetry_label = "OFF";

  // Random weights.
  float rand_lower = -1.0f;
  float rand_upper = 1.0f;
  float rand_seed = 1.0f;
  // When set, used instead of the clock at start-up (tests).
  std::optional<float> fixed_seed;

  // Productions.
  std::string production_file = "empty";
  std::FILE* production_fp = nullptr;
  int16_t production_open = 0;
  int16_t recurrent_productions = 0;
  int16_t recurrence_count = 0;
  int16_t save_productions = 0;
  std::string production_save_file = "empty";
  std::FILE* production_save_fp = nullptr;

  // Interpreter.
  int16_t leave_interpreter = 0;
  int16_t schedule_defined = 0;
  int16_t schedule_used = 0;  // the saved schedule has been run once
  std::string schedule_text;
  int16_t log_on = 0;
  std::FILE* log_fp = nullptr;
  int16_t trace_on = 0;
  std::FILE* trace_fp = nullptr;

  // Closes (and so flushes) every file that is still open.
  void close_open_files();

  // Since the network was last built, loaded or saved: whether it changed
  // (trained, annealed, edited), and the error of every 20th epoch of its
  // training runs.
  bool unsaved_changes = false;
  ErrorCurve error_curve;
};

// Start-up.
void set_defaults(Simulator& sim);
void seed_from_clock(Simulator& sim);
float fold_seed(int16_t clock_product);
void show_banner(Simulator& sim);
// The whole program: start-up, the files named on the command line, main
// menu, end. Returns the exit status.
int run_program(Simulator& sim, const StartFiles& files = {});

// Set while a training run may be interrupted with Ctrl-C; the run ends at
// the end of the current epoch when the flag is raised.
extern volatile std::sig_atomic_t interrupt_requested;

}  // namespace quorvel
