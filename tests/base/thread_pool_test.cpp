// The engine's thread pool: every index of every loop runs exactly once,
// also when loops follow each other closely and threads outnumber tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "base/thread_pool.h"

namespace quorvel::engine {
namespace {

TEST(ThreadPool, RunsEveryIndexOfEveryLoopOnce) {
  ThreadPool pool(4);
  std::vector<std::atomic<int>> runs(64);
  for (int loop = 0; loop < 20000; ++loop) {
    const int count = 2 + loop % 9;  // fewer and more tasks than threads
    for (int i = 0; i < count; ++i) runs[static_cast<size_t>(i)].store(0);
    pool.run(count, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "loop " << loop << " index " << i;
    }
  }
}

}  // namespace
}  // namespace quorvel::engine
