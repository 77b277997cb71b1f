// The annealing matrices: the random changes of the weights and thresholds
// that an annealing schedule draws, one matrix per pair of adjacent layers,
// sized by the layer sizes recorded when the network was built or loaded.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvel {

class AnnealingMatrices {
 public:
  AnnealingMatrices() = default;
  // Matrices for a network of these layer sizes (layer k at index k - 1).
  // Nothing is allocated until the first write.
  explicit AnnealingMatrices(std::vector<int16_t> layer_sizes) : sizes_(std::move(layer_sizes)) {}

  // The number of layer pairs (0 or more).
  int pairs() const { return sizes_.size() > 1 ? static_cast<int>(sizes_.size()) - 1 : 0; }
  // Node count of layer k as recorded (0 for a layer that is not there).
  int size(int layer) const;
  // Matrix of pair i has size(i + 1) + 1 rows and size(i) + 1 columns:
  // row r > 0 is target node r of layer i + 1, column 0 its threshold and
  // column c > 0 the edge from node c of layer i.
  int rows(int pair) const { return size(pair + 1) + 1; }
  int columns(int pair) const { return size(pair) + 1; }

  // The entry; 0 while nothing was ever written.
  float at(int pair, int row, int column) const;
  // The entry for writing; allocates every matrix (zero-filled) on first use.
  float& entry(int pair, int row, int column);
  bool allocated() const { return !weights_.empty(); }
  // What the matrices take once allocated.
  std::uint64_t bytes() const;

 private:
  std::vector<int16_t> sizes_;
  std::vector<std::vector<float>> weights_;  // slot i (1 .. pairs()); slot 0 unused
};

}  // namespace quorvel
