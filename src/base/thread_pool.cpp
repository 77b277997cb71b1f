#include "base/thread_pool.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

#include "base/memory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_PAUSE() _mm_pause()
#else
#define QUORVEL_PAUSE() std::this_thread::yield()
#endif

namespace quorvel {

namespace {

// How a waiting thread waits: it spins on the processor for a fifth of a
// millisecond, then keeps checking but hands its processor to any other
// thread that wants it, then, after three milliseconds, sleeps. The
// phases of an epoch end within that time of each other, so a pool rarely
// sleeps inside a run; and a pool with more threads than processors, or on
// a busy machine, gives the processors to the threads that have work.
constexpr auto kSpin = std::chrono::microseconds(200);
constexpr auto kYield = std::chrono::microseconds(3000);

// The index of a ticket no thread can claim.
constexpr uint64_t kClosed = 0x7fffffff;

// Waits until done() or kYield has passed; returns done().
template <class Done>
bool spin_until(const Done& done) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      QUORVEL_PAUSE();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= kYield) return done();
    if (waited >= kSpin) std::this_thread::yield();
  }
}

}  // namespace

ThreadPool::ThreadPool(int threads) : ranges_(static_cast<size_t>(std::max(1, threads))) {
  for (int i = 1; i < threads; ++i) {
    try {
      workers_.emplace_back([this, i] { work(i); });
    } catch (const std::exception&) {
      break;  // the system gives no more threads: the loops run on those there are
    }
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
    generation_.fetch_add(1);
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ThreadPool::finish_one() {
  // The caller checks finished_ after saying it sleeps; this thread checks
  // that it sleeps after adding to finished_: one of the two sees the other.
  if (finished_.fetch_add(1) + 1 == count_.load(std::memory_order_relaxed) && caller_sleeping_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.notify_one();
  }
}

// Claims and runs indices of the given generation until none is left:
// those of the thread's own range first, then the others' in turn.
void ThreadPool::drain(uint32_t generation, int self) {
  const int threads = size();
  for (int step = 0; step < threads; ++step) {
    Range& range = ranges_[static_cast<size_t>((self + step) % threads)];
    uint64_t ticket = range.ticket.load(std::memory_order_acquire);
    for (;;) {
      if (static_cast<uint32_t>(ticket >> 32) != generation) return;  // a later loop has begun
      const int index = static_cast<int>(ticket & 0xffffffffu);
      if (index >= range.end.load(std::memory_order_relaxed)) break;
      if (!range.ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) continue;
      (*task_)(index);
      finish_one();
      ticket = range.ticket.load(std::memory_order_acquire);
    }
  }
}

void ThreadPool::start(int count, const TaskRef& task) {
  const uint32_t generation = generation_.load() + 1;
  const uint64_t high = static_cast<uint64_t>(generation) << 32;
  // The tickets are closed first: a thread still in drain() for the last
  // loop, holding an old end or an old ticket, then cannot claim an index
  // while this loop is being set up.
  for (Range& range : ranges_) range.ticket.store(high | kClosed);
  task_ = &task;
  count_.store(count, std::memory_order_relaxed);
  finished_.store(0, std::memory_order_relaxed);
  const long threads = size();
  for (long t = 0; t < threads; ++t) {
    Range& range = ranges_[static_cast<size_t>(t)];
    range.end.store(static_cast<int>(count * (t + 1) / threads), std::memory_order_relaxed);
    range.ticket.store(high | static_cast<uint64_t>(count * t / threads), std::memory_order_release);
  }
  generation_.store(generation);
  // A worker says it sleeps before it checks the generation; this thread
  // checks for sleepers after setting it: one of the two sees the other.
  if (sleepers_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }
}

void ThreadPool::wait_until_done() {
  const int count = count_.load(std::memory_order_relaxed);
  auto done = [&] { return finished_.load(std::memory_order_acquire) >= count; };
  if (spin_until(done)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  caller_sleeping_.store(true);
  done_.wait(lock, done);
  caller_sleeping_.store(false);
}

void ThreadPool::run(int count, TaskRef task) {
  if (count <= 0) return;
  if (workers_.empty() || count == 1) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  start(count, task);
  drain(generation_.load(std::memory_order_relaxed), 0);
  wait_until_done();
}

void ThreadPool::work(int self) {
  uint32_t seen = 0;
  for (;;) {
    auto fresh = [&] { return generation_.load(std::memory_order_acquire) != seen; };
    if (!spin_until(fresh)) {
      std::unique_lock<std::mutex> lock(mutex_);
      sleepers_.fetch_add(1);
      wake_.wait(lock, fresh);
      sleepers_.fetch_sub(1);
    }
    // The generation is taken before the stop flag is read: taken after, it
    // could be the one the destructor sets, which this thread would then
    // wait for past the stop, and the destructor for this thread.
    seen = generation_.load(std::memory_order_acquire);
    if (stop_.load()) return;
    drain(seen, self);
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
  const int threads = thread_count(pool);
  const int chunks = std::min(count, threads * 4);
  parallel_for(pool, chunks, [&](int c) {
    const int first = static_cast<int>(static_cast<long>(count) * c / chunks);
    const int last = static_cast<int>(static_cast<long>(count) * (c + 1) / chunks);
    for (int i = first; i < last; ++i) body(i);
  });
}

std::shared_ptr<ThreadPool> shared_pool(int threads) {
  assert(threads > 1);
  // The pools of the last three sizes asked for: on a small network find
  // error, productions and training ask for different numbers (the work of
  // each decides). Under an address-space limit none is kept, since the
  // reserved stacks of sleeping threads count against it.
  struct Kept {
    int threads = 0;
    std::shared_ptr<ThreadPool> pool;
  };
  static Kept kept[3];
  // Productions set their engine up on a thread of their own.
  static std::mutex guard;
  std::lock_guard<std::mutex> lock(guard);
  if (memory::address_space_limited()) {
    for (Kept& k : kept) k = {};
    return std::make_shared<ThreadPool>(threads);
  }
  Kept* found = std::find_if(std::begin(kept), std::end(kept), [&](const Kept& k) { return k.threads == threads; });
  if (found == std::end(kept)) {
    found = std::end(kept) - 1;  // the one used longest ago
    *found = {};                 // its threads end before the new ones start
    *found = {threads, std::make_shared<ThreadPool>(threads)};
  }
  std::rotate(std::begin(kept), found, found + 1);  // the one used last first
  return kept[0].pool;
}

}  // namespace quorvel
