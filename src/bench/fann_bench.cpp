// quorvel-bench-fann: the same workloads trained by FANN's batch training,
// against the engine on one thread.
#include <fann.h>

#include <chrono>
#include <cstdio>

#include "bench/workloads.h"

using namespace quorvel;

// Builds each standard workload once and copies its inputs and targets into FANN's own training
// data. FANN's epochs are timed by wall clock and averaged, then time_run gives the engine's
// seconds per epoch; the last column divides the first by the second, so above 1 means FANN took
// longer. FANN starts from its own random weights, so the table compares time and says nothing
// about error.
int main() {
  // Quorvel is timed as `train` runs it on one thread: the engine, or the
  // record walk where that is faster (XOR).
  std::printf("%-16s %14s %14s %12s\n", "workload", "FANN s/epoch", "Quorvel s/epoch", "FANN/Quorvel");
  for (const bench::Workload& w : bench::standard_workloads()) {
    bench::Problem p;
    bench::make_problem(w, p);
    std::vector<unsigned> layers(w.sizes.begin(), w.sizes.end());
    fann* ann = fann_create_standard_array(static_cast<unsigned>(layers.size()), layers.data());
    fann_set_training_algorithm(ann, FANN_TRAIN_BATCH);
    fann_set_activation_function_hidden(ann, FANN_SIGMOID);
    fann_set_activation_function_output(ann, FANN_SIGMOID);
    fann_randomize_weights(ann, -0.5f, 0.5f);
    const unsigned n_in = static_cast<unsigned>(w.sizes.front());
    const unsigned n_out = static_cast<unsigned>(w.sizes.back());
    fann_train_data* data = fann_create_train(static_cast<unsigned>(w.pairs), n_in, n_out);
    for (int i = 0; i < w.pairs; ++i) {
      // The values lie flat, pair after pair: with n_in = 3, input 1 of pair 2 is at 2 * 3 + 1 =
      // 7.
      for (unsigned j = 0; j < n_in; ++j) data->input[i][j] = p.inputs[static_cast<std::size_t>(i) * n_in + j];
      for (unsigned j = 0; j < n_out; ++j) data->output[i][j] = p.targets[static_cast<std::size_t>(i) * n_out + j];
    }
    // Sets of over 1000 pairs run a quarter of the epochs. The division truncates, so 3 / 4 gives
    // 0 and max lifts it to 1, which also keeps the average below from dividing by zero.
    const int epochs = std::max(1, w.engine_epochs / (w.pairs > 1000 ? 4 : 1));
    const auto start = std::chrono::steady_clock::now();
    for (int e = 0; e < epochs; ++e) fann_train_epoch(ann, data);
    const double fann_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / epochs;
    fann_destroy_train(data);
    fann_destroy(ann);
    engine::Options one;
    one.threads = 1;
    const double eng = bench::time_run(w, w.engine_epochs, false, one);
    std::printf("%-16s %14.3e %14.3e %12.1f\n", w.name.c_str(), fann_s, eng, fann_s / eng);
    std::fflush(stdout);
  }
  return 0;
}
