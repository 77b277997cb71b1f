// The memory estimate made before compiling, against what the engine then
// allocates: it must never count less, or a run it lets through could run
// out of memory inside compiling and fall back to the slow walk.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "network/records.h"
#include "support/builders.h"
#include "training/engine/engine.h"
#include "training/engine_footprint.h"

namespace quorvel {
namespace {

// Bytes this process has taken from the allocator and not given back (the
// engine allocates its arrays on the thread that compiles it).
std::uint64_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

TEST(EngineFootprint, CoversWhatTheEngineAllocates) {
  struct Case {
    std::vector<int16_t> sizes;
    int pairs;
    int threads;
  };
  // Small and large layers (whose blocks follow different rules), on one
  // thread (no array of change products) and several.
  const Case cases[] = {
      {{64, 32, 10}, 500, 1},        {{64, 32, 10}, 500, 3},   {{256, 512, 256, 10}, 400, 1},
      {{256, 512, 256, 10}, 400, 3}, {{784, 1024, 10}, 600, 1}, {{784, 1024, 10}, 600, 3},
  };
  for (const Case& c : cases) {
    Network net = test::layered_network(c.sizes);
    test::connect_layers(net, 0.25f);
    std::vector<test::Pattern> patterns(static_cast<size_t>(c.pairs));
    for (size_t p = 0; p < patterns.size(); ++p) {
      patterns[p].first.assign(static_cast<size_t>(c.sizes.front()), static_cast<float>(p % 7) / 7.0f);
      patterns[p].second.assign(static_cast<size_t>(c.sizes.back()), 0.5f);
    }
    const TrainingSet set = test::make_training_set(patterns);
    engine::Options options;
    options.threads = c.threads;
    options.force = true;
    std::string what = std::to_string(c.sizes.front());
    for (size_t k = 1; k < c.sizes.size(); ++k) what.append("-").append(std::to_string(c.sizes[k]));
    what.append(" on ").append(std::to_string(c.threads)).append(" threads");

    const std::uint64_t estimate = engine_bytes(net, set.first, options);
    const std::uint64_t before = heap_in_use();
    std::unique_ptr<engine::Engine> e = engine::Engine::compile(net, set.first, Transfer{}, options);
    ASSERT_TRUE(e) << what;
    // An epoch and the error measure, for what they allocate on first use.
    e->run_epoch(0.01f, 0.5f);
    (void)e->clear_and_product_sum();
    (void)e->compute_error();
    const std::uint64_t after = heap_in_use();
    const std::uint64_t used = after > before ? after - before : 0;
    EXPECT_GE(estimate, used) << what << ": estimated " << estimate << " bytes, allocated " << used;
  }
}

}  // namespace
}  // namespace quorvel
