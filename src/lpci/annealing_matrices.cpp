/*
 * Keeps one row-major matrix of floats per pair of adjacent layers, with dimensions taken from the
 * recorded layer sizes. Until entry() is first called nothing is allocated and at() answers 0;
 * that call then creates all the matrices at once. Pairs and layers count from 1.
 */
#include "lpci/annealing_matrices.h"

#include <cassert>
#include <cstddef>

namespace quorvel {

int AnnealingMatrices::size(int layer) const {
  // A layer out of range and a negative recorded size both count as 0 nodes.
  if (layer < 1 || static_cast<std::size_t>(layer) > sizes_.size()) return 0;
  const int n = sizes_[static_cast<std::size_t>(layer - 1)];
  return n > 0 ? n : 0;
}

std::uint64_t AnnealingMatrices::bytes() const {
  // Computed from the sizes alone, so it holds before allocation too. Layers of 2 and 3 nodes need
  // 4 * 3 floats, plus two vector objects, one for the unused slot 0.
  std::uint64_t total = (static_cast<std::uint64_t>(pairs()) + 1) * sizeof(std::vector<float>);
  for (int i = 1; i <= pairs(); ++i) {
    total += static_cast<std::uint64_t>(rows(i)) * static_cast<std::uint64_t>(columns(i)) * sizeof(float);
  }
  return total;
}

float AnnealingMatrices::at(int pair, int row, int column) const {
  assert(pair >= 1 && pair <= pairs() && row >= 0 && row < rows(pair) && column >= 0 &&
         column < columns(pair));
  if (weights_.empty()) return 0.0f;
  const std::vector<float>& m = weights_[static_cast<std::size_t>(pair)];
  // With 3 columns, row 2, column 1 is element 2 * 3 + 1 = 7.
  return m[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns(pair)) +
           static_cast<std::size_t>(column)];
}

float& AnnealingMatrices::entry(int pair, int row, int column) {
  assert(pair >= 1 && pair <= pairs() && row >= 0 && row < rows(pair) && column >= 0 &&
         column < columns(pair));
  if (weights_.empty()) {
    weights_.resize(static_cast<std::size_t>(pairs()) + 1);
    for (int i = 1; i <= pairs(); ++i) {
      weights_[static_cast<std::size_t>(i)].assign(
          static_cast<std::size_t>(rows(i)) * static_cast<std::size_t>(columns(i)), 0.0f);
    }
  }
  std::vector<float>& m = weights_[static_cast<std::size_t>(pair)];
  return m[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns(pair)) +
           static_cast<std::size_t>(column)];
}

}  // namespace quorvel
