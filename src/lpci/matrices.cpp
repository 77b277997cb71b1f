// The annealing matrices: their bounds, their random fill and their listing
// on the screen and in the log file.
#include <vector>

#include "lpci/lpci.h"
#include "lpci/text.h"
#include "shell/random.h"
#include "shell/simulator.h"

namespace quorvel {

int recorded_size(const Simulator& sim, int layer) {
  if (layer < 1 || static_cast<std::size_t>(layer) > sim.layer_sizes.size()) return 0;
  const int n = sim.layer_sizes[static_cast<std::size_t>(layer - 1)];
  return n > 0 ? n : 0;
}

int annealing_pairs(const Simulator& sim) { return sim.layer_count > 1 ? sim.layer_count - 1 : 0; }

float* annealing_matrix(Simulator& sim, int pair) {
  if (pair < 1 || pair > annealing_pairs(sim)) return nullptr;
  const auto slot = static_cast<std::size_t>(pair);
  if (slot >= sim.annealing_weights.size() || slot >= sim.annealing_columns.size()) return nullptr;
  const std::size_t rows = static_cast<std::size_t>(recorded_size(sim, pair + 1)) + 1;
  const std::size_t columns = static_cast<std::size_t>(recorded_size(sim, pair)) + 1;
  std::vector<float>& matrix = sim.annealing_weights[slot];
  // A matrix from another network's sizes is never read or written.
  if (static_cast<std::size_t>(sim.annealing_columns[slot]) != columns ||
      matrix.size() != rows * columns) {
    return nullptr;
  }
  return matrix.data();
}

void randomize_annealing_weights(Simulator& sim) {
  for (int i = annealing_pairs(sim); i >= 1; --i) {
    float* m = annealing_matrix(sim, i);
    if (!m) continue;
    const int rows = recorded_size(sim, i + 1);
    const int columns = recorded_size(sim, i) + 1;
    for (int r = 1; r <= rows; ++r) {
      for (int c = 0; c < columns; ++c) m[r * columns + c] = random_weight(sim);
    }
  }
}

std::string annealing_weights_rows(Simulator& sim, const char* lead) {
  std::string out;
  const auto sign = [](float v) { return v >= 0.0f ? " " : ""; };
  appendf(out, "%s----From----   -----To-----\n", lead);
  appendf(out, "%sLayer   Unit   Layer   Unit   Weight\n", lead);
  appendf(out, "%s------------   ------------   ----------\n", lead);
  for (int i = annealing_pairs(sim); i >= 1; --i) {
    const float* m = annealing_matrix(sim, i);
    if (!m) continue;
    const int rows = recorded_size(sim, i + 1);
    const int columns = recorded_size(sim, i) + 1;
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c < columns; ++c) {
        const float v = m[r * columns + c];
        appendf(out, "%s%3d     %3d    %3d     %3d   %s%-9.7f\n", lead, i, c, i + 1, r, sign(v),
                static_cast<double>(v));
      }
    }
  }
  appendf(out, "%s----Threshold Value-----\n", lead);
  appendf(out, "%sLayer   Unit   Threshold\n", lead);
  appendf(out, "%s------------   ---------\n", lead);
  for (int i = annealing_pairs(sim); i >= 1; --i) {
    const float* m = annealing_matrix(sim, i);
    if (!m) continue;
    const int rows = recorded_size(sim, i + 1);
    const int columns = recorded_size(sim, i) + 1;
    for (int r = 1; r <= rows; ++r) {
      const float v = m[r * columns];
      appendf(out, "%s%3d     %3d    %s%-9.7f\n", lead, i + 1, r, sign(v), static_cast<double>(v));
    }
  }
  return out;
}

void list_annealing_weights(Simulator& sim) { sim.con.print(annealing_weights_rows(sim, "")); }

void log_annealing_weights(Simulator& sim) {
  std::string out = "\n\n -------Annealing Weights Listing--------\n";
  out += annealing_weights_rows(sim, " ");
  write_log(sim, out);
}

}  // namespace quorvel
