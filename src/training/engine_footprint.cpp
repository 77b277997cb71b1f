#include "training/engine_footprint.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/threads.h"
#include "network/records.h"
#include "training/engine/engine.h"
#include "training/engine/kernels.h"
#include "training/engine/plan.h"

namespace quorvel {

namespace {

std::uint64_t round_up(std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; }

}  // namespace

std::uint64_t engine_bytes(const Network& net, const TrainingPair* pairs, const engine::Options& options) {
  std::vector<std::uint64_t> n;
  for (const Layer* l = net.first_layer; l; l = l->next) {
    n.push_back(static_cast<std::uint64_t>(std::max<int>(count_nodes(l->first_node), 0)));
  }
  std::uint64_t pair_count = 0;
  for (const TrainingPair* p = pairs; p; p = p->next) ++pair_count;
  if (n.size() < 2 || pair_count == 0) return 0;

  double macs = 0;
  for (std::size_t k = 1; k < n.size(); ++k) {
    macs += 2.0 * static_cast<double>(n[k]) * static_cast<double>(n[k - 1]);
    if (k + 1 < n.size()) macs += static_cast<double>(n[k]) * static_cast<double>(n[k + 1]);
  }
  macs *= static_cast<double>(pair_count);
  const std::uint64_t threads =
      static_cast<std::uint64_t>(options.threads > 0 ? options.threads : default_threads(macs));
  // The engine's own block size (the set's count clamped to what an int
  // holds: more pairs than that are not compiled).
  std::vector<int> row_lengths;
  for (const std::uint64_t count : n) {
    row_lengths.push_back(static_cast<int>(round_up(std::min<std::uint64_t>(count, INT_MAX / 2), engine::kNR)));
  }
  const std::uint64_t block = static_cast<std::uint64_t>(
      engine::block_size(row_lengths, static_cast<int>(std::min<std::uint64_t>(threads, 4096)), options.block_pairs,
                         static_cast<int>(std::min<std::uint64_t>(pair_count, INT_MAX / 2)), true));

  constexpr std::uint64_t f = sizeof(float);
  // Inputs and targets, gathered by appending: up to twice their size.
  std::uint64_t bytes = 2 * pair_count * (n.front() + n.back()) * f;
  // The inputs packed once for the first gradient, where they are few.
  const std::uint64_t input_panels = pair_count * round_up(n.front(), engine::kNR) * f;
  if (input_panels <= options.input_panel_bytes) bytes += input_panels;
  for (std::size_t k = 0; k < n.size(); ++k) {
    const std::uint64_t ld = round_up(n[k], engine::kNR);
    bytes += n[k] * sizeof(void*) + 2 * n[k] * 2 * sizeof(void*);  // nodes and their index
    // Block rows: activations; deltas and their panels above the input
    // layer; activations packed for the layer above, below the last.
    const std::uint64_t block_rows = 1 + (k > 0 ? 2 : 0) + (k + 1 < n.size() ? 1 : 0);
    bytes += block * ld * f * block_rows + n[k] * f * 2;  // block rows, last pair
    if (k == 0) continue;
    const std::uint64_t prev_ld = round_up(n[k - 1], engine::kNR);
    // Weights, changes and gradients, and on several threads the products
    // of the changes (one thread sums each row's as it makes them).
    bytes += round_up(n[k], engine::kMR) * prev_ld * f * (threads > 1 ? 6 : 5);
    bytes += n[k] * n[k - 1] * (sizeof(Edge*) + sizeof(int));  // edges, in-list order
    bytes += ld * n[k - 1] * f;                                 // forward panels
    if (k + 1 < n.size()) bytes += ld * n[k + 1] * (f + sizeof(int));  // hidden panels, out-lists
    bytes += ld * f * 2;
  }
  // Each worker thread reserves its stack and an allocator arena: address
  // space only, which counts where that is limited.
  if (threads > 1 && memory::address_space_limited()) bytes += (threads - 1) * (std::uint64_t{72} << 20);
  return bytes;
}

bool engine_arrays_fit(const Network& net, const TrainingPair* pairs, const engine::Options& options) {
  return memory::fits(engine_bytes(net, pairs, options)).ok();
}

}  // namespace quorvel
