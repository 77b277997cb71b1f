/*
 * Runs indexed loops on worker threads that stay alive between loops, with the calling thread
 * taking a share. The caller publishes a task and a new generation number, workers notice it by
 * spinning and then sleeping, and threads claim indices from one shared atomic ticket. The pool
 * holds a single task at a time, so calls to run must not overlap or nest.
 */
#include "training/engine/thread_pool.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_PAUSE() _mm_pause()
#else
#define QUORVEL_PAUSE() std::this_thread::yield()
#endif

namespace quorvel::engine {

namespace {
constexpr int kSpins = 20000;  // about a tenth of a millisecond
}

ThreadPool::ThreadPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
    // Wakes spinners and sleepers alike; the stop flag is set first, so a worker that sees this
    // generation exits instead of draining.
    generation_.fetch_add(1);
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

// Claims and runs indices of the given generation until none is left.
void ThreadPool::drain(uint32_t generation) {
  uint64_t ticket = ticket_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(ticket >> 32) != generation) return;
    // The generation sits in the high 32 bits and the next index in the low ones: generation 3,
    // index 5 is (3 << 32) + 5.
    const int index = static_cast<int>(ticket & 0xffffffffu);
    if (index >= count_.load(std::memory_order_relaxed)) return;
    if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) continue;
    (*task_)(index);
    // Counted only after the task returns, because run returns, and may end the task's lifetime,
    // once this reaches count.
    finished_.fetch_add(1, std::memory_order_acq_rel);
    ticket = ticket_.load(std::memory_order_acquire);
  }
}

void ThreadPool::run(int count, TaskRef task) {
  if (count <= 0) return;
  if (workers_.empty() || count == 1) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  const uint32_t generation = generation_.load() + 1;
  task_ = &task;
  count_.store(count, std::memory_order_relaxed);
  finished_.store(0, std::memory_order_relaxed);
  ticket_.store(static_cast<uint64_t>(generation) << 32, std::memory_order_release);
  {
    // Without the lock, a worker between testing the predicate and going to sleep could miss the
    // notification.
    std::lock_guard<std::mutex> lock(mutex_);
    generation_.store(generation, std::memory_order_release);
  }
  wake_.notify_all();
  drain(generation);
  while (finished_.load(std::memory_order_acquire) < count) QUORVEL_PAUSE();
}

void ThreadPool::work() {
  uint32_t seen = 0;
  for (;;) {
    uint32_t generation = generation_.load(std::memory_order_acquire);
    for (int spin = 0; generation == seen && spin < kSpins; ++spin) {
      QUORVEL_PAUSE();
      generation = generation_.load(std::memory_order_acquire);
    }
    if (generation == seen) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return generation_.load() != seen; });
      generation = generation_.load();
    }
    if (stop_.load()) return;
    seen = generation;
    drain(generation);
  }
}

void parallel_for(ThreadPool* pool, int units, TaskRef body) {
  if (pool && units > 1) {
    pool->run(units, body);
  } else {
    for (int u = 0; u < units; ++u) body(u);
  }
}

void parallel_range(ThreadPool* pool, int count, TaskRef body) {
  if (count <= 0) return;
  const int threads = pool ? pool->size() : 1;
  const int chunks = std::min(count, threads * 4);
  parallel_for(pool, chunks, [&](int c) {
    // Neighbouring chunks share a bound, leaving no gaps: 10 items in 4 chunks split at 0, 2, 5, 7
    // and 10.
    const int first = static_cast<int>(static_cast<long>(count) * c / chunks);
    const int last = static_cast<int>(static_cast<long>(count) * (c + 1) / chunks);
    for (int i = first; i < last; ++i) body(i);
  });
}

}  // namespace quorvel::engine
