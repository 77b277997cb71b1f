#include "state/simulator.h"

#include "network/footprint.h"
#include "network/random_weights.h"

namespace quorvel {

bool close_file(FileHandle& file) {
  if (!file) return false;
  return std::fclose(file.release()) == 0;
}

Simulator::~Simulator() { close_open_files(); }

void Simulator::install_network(Network network, std::string name) {
  net = std::move(network);
  network_name = std::move(name);
  annealing = AnnealingMatrices(layer_sizes(net));
}

void Simulator::drop_network(std::string name) {
  net.clear();
  annealing = AnnealingMatrices();
  network_name = std::move(name);
}

float Simulator::random_weight() { return quorvel::random_weight(rand_seed, rand_lower, rand_upper); }

void Simulator::close_open_files() {
  production_fp.reset();
  production_save_fp.reset();
  log_fp.reset();
  trace_fp.reset();
}

}  // namespace quorvel
