// FANN's counterparts of the file commands: its network reader and writer
// and its training-data reader, on a network of the same layers and a data
// file of the same numbers, each in FANN's own text format.
#include <fann.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/commands.h"

namespace quorvel::bench {

namespace {

// The constructor does the untimed preparation: it builds a network and a data set and writes both
// to files in the setup's folder. The two load methods then read those files, while save_network
// writes the network kept in memory to a third file, so saving leaves what load_network reads
// untouched. Each timing covers the FANN call alone.
class FannCommands : public PeerCommands {
 public:
  explicit FannCommands(const CommandSetup& s)
      : network_file_(s.folder + "/fann.net"), data_file_(s.folder + "/fann.data"), saved_file_(s.folder + "/fann-saved.net") {
    const Workload& w = s.workload;
    std::vector<unsigned> layers(w.sizes.begin(), w.sizes.end());
    ann_ = fann_create_standard_array(static_cast<unsigned>(layers.size()), layers.data());
    fann_set_activation_function_hidden(ann_, FANN_SIGMOID);
    fann_set_activation_function_output(ann_, FANN_SIGMOID);
    fann_randomize_weights(ann_, -0.5f, 0.5f);
    fann_save(ann_, network_file_.c_str());
    const unsigned n_in = static_cast<unsigned>(w.sizes.front());
    const unsigned n_out = static_cast<unsigned>(w.sizes.back());
    fann_train_data* data = fann_create_train(static_cast<unsigned>(w.pairs), n_in, n_out);
    for (int i = 0; i < w.pairs; ++i) {
      const std::size_t pair = static_cast<std::size_t>(i);
      for (unsigned j = 0; j < n_in; ++j) data->input[i][j] = s.problem.inputs[pair * n_in + j];
      for (unsigned j = 0; j < n_out; ++j) data->output[i][j] = s.problem.targets[pair * n_out + j];
    }
    fann_save_train(data, data_file_.c_str());
    // Only the file is needed from here on, since load_set reads the pairs back from disk.
    fann_destroy_train(data);
  }
  // The files have fixed names within the folder, so they go with the object before another
  // workload's peer writes its own there. If save_network never ran, the third remove finds
  // nothing and its failure is ignored.
  ~FannCommands() override {
    fann_destroy(ann_);
    std::remove(network_file_.c_str());
    std::remove(data_file_.c_str());
    std::remove(saved_file_.c_str());
  }

  const char* name() const override { return "FANN"; }

  double load_network() override {
    const auto start = std::chrono::steady_clock::now();
    fann* ann = fann_create_from_file(network_file_.c_str());
    // The clock is read before the network is freed, so the time is that of reading and building
    // it.
    const double s = seconds_since(start);
    fann_destroy(ann);
    return s;
  }
  double load_set() override {
    const auto start = std::chrono::steady_clock::now();
    fann_train_data* data = fann_read_train_from_file(data_file_.c_str());
    const double s = seconds_since(start);
    fann_destroy_train(data);
    return s;
  }
  double save_network() override {
    const auto start = std::chrono::steady_clock::now();
    fann_save(ann_, saved_file_.c_str());
    return seconds_since(start);
  }

 private:
  std::string network_file_;
  std::string data_file_;
  std::string saved_file_;
  fann* ann_ = nullptr;
};

}  // namespace

// The peer keeps no reference to `setup`: the constructor copies out the numbers and builds its
// own paths.
std::unique_ptr<PeerCommands> make_peer(const CommandSetup& setup) { return std::make_unique<FannCommands>(setup); }

}  // namespace quorvel::bench
