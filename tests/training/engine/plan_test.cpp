// Pairs per block: the cache rule for training and for the forward pass
// alone, the threads' share, a size set by hand, and the set's own size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "training/engine/plan.h"

namespace quorvel::engine {
namespace {

TEST(BlockSize, FollowsTheCacheTheThreadsAndTheSet) {
  // Activation row lengths, padded to whole column tiles.
  const std::vector<int> digits = {64, 32, 32};            // 64-32-10
  const std::vector<int> wide = {256, 512, 256, 32};       // 256-512-256-10
  const std::vector<int> large = {800, 1024, 32};          // 784-1024-10
  struct Case {
    const char* what;
    std::vector<int> rows;
    int threads, block_pairs, pairs;
    bool training;
    int block;
  };
  const Case cases[] = {
      // Weights that fit the level-2 cache: rows kept within 1 MB.
      {"small network, whole rows in 1 MB", digits, 1, 0, 1797, true, 540},
      {"sums and panels of 1 MB a layer", wide, 1, 0, 4096, true, 108},
      // A layer too large for it: blocks of 512 pairs or more.
      {"large layer", large, 1, 0, 2000, true, 540},
      // The forward pass alone keeps the 2 MB rule, at least 256 pairs.
      {"forward pass alone", wide, 1, 0, 4096, false, 270},
      {"forward pass alone, small network", digits, 1, 0, 1797, false, 1026},
      // Two groups a thread when training, one for the forward pass.
      {"15 threads", wide, 15, 0, 4096, true, 1620},
      {"15 threads, forward", wide, 15, 0, 4096, false, 810},
      // Set by hand: rounded up to whole groups, two a thread or more.
      {"set by hand, below two groups", large, 1, 16, 2000, true, 108},
      {"set by hand, forward", large, 1, 16, 2000, false, 54},
      {"set by hand, large", wide, 1, 2000, 4096, true, 2052},
      // Never more than the set, rounded up to a group.
      {"few pairs", large, 4, 0, 10, true, 54},
      {"set smaller than the rule", wide, 1, 0, 100, true, 108},
  };
  for (const Case& c : cases) {
    const int block = block_size(c.rows, c.threads, c.block_pairs, c.pairs, c.training);
    EXPECT_EQ(block, c.block) << c.what;
    EXPECT_EQ(block % kGroupRows, 0) << c.what;
  }
}

}  // namespace
}  // namespace quorvel::engine
