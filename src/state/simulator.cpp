/*
 * Changes the parts of the state that must stay in step: the network with its name and annealing
 * matrices, and the test set with the network's input and output counts.
 */
#include "state/simulator.h"

#include "network/footprint.h"
#include "network/random_weights.h"

namespace quorvel {

bool close_file(FileHandle& file) {
  if (!file) return false;
  // release gives up ownership before fclose, so the handle cannot close the file again. An empty
  // handle gives false, the same as a failed close.
  return std::fclose(file.release()) == 0;
}

Simulator::~Simulator() { close_open_files(); }

void Simulator::install_network(Network network, std::string name) {
  net = std::move(network);
  network_name = std::move(name);
  // Sized from `net`, because `network` has been moved from by now.
  annealing = AnnealingMatrices(layer_sizes(net));
}

void Simulator::drop_network(std::string name) {
  net.clear();
  annealing = AnnealingMatrices();
  network_name = std::move(name);
}

bool Simulator::drop_unfit_test_set() {
  // Without a network there is nothing to measure against yet.
  if (!test_set || !network_defined()) return false;
  const PairRows& rows = test_set->rows;
  if (rows.n_in == count_input_nodes(net) && rows.n_out == count_output_nodes(net)) return false;
  test_set.reset();
  return true;
}

// Without quorvel:: the member would hide the free function.
float Simulator::random_weight() { return quorvel::random_weight(rand_seed, rand_lower, rand_upper); }

void Simulator::close_open_files() {
  production_fp.reset();
  production_save_fp.reset();
  log_fp.reset();
  trace_fp.reset();
}

}  // namespace quorvel
