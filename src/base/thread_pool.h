// A small pool of worker threads that run one parallel loop at a time.
// Waiting threads (the workers between loops, the caller until a loop is
// done) spin briefly, so the many short loops of a training epoch start and
// end without delay, then yield their processor, then sleep, so an idle
// pool, or one with more threads than CPUs, costs nothing.
#pragma once

#include <memory>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

// A reference to a callable taking the task index; it owns nothing and
// allocates nothing, so loops can be started inside an epoch.
class TaskRef {
 public:
  template <class F>
  TaskRef(const F& f) : object_(&f), call_([](const void* o, int i) { (*static_cast<const F*>(o))(i); }) {}
  void operator()(int i) const { call_(object_, i); }

 private:
  const void* object_;
  void (*call_)(const void*, int);
};

class ThreadPool {
 public:
  // `threads` counts the calling thread too; 1 means no workers. Fewer are
  // started when the system refuses more.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs task(i) for i in [0, count), spread over the threads; returns when
  // all are done. The indices are cut into one contiguous range per thread,
  // the caller's first: each thread runs its own range, then takes what is
  // left of the others'. So the same loop gives a thread the same indices
  // loop after loop (and their data stays in its cache) unless another
  // thread falls behind. Which thread runs which i does not matter to the
  // results.
  void run(int count, TaskRef task);

 private:
  // The indices of one thread's range not yet claimed: a ticket with the
  // generation in the high half and the next index in the low half, and
  // the range's end. On a cache line of its own.
  struct alignas(64) Range {
    std::atomic<uint64_t> ticket{0};
    std::atomic<int> end{0};
  };

  void start(int count, const TaskRef& task);
  void work(int self);
  void drain(uint32_t generation, int self);
  void finish_one();
  void wait_until_done();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;  // workers: a new loop or the end
  std::condition_variable done_;  // the caller: the loop is done
  const TaskRef* task_ = nullptr;
  std::atomic<int> count_{0};
  std::vector<Range> ranges_;  // one per thread, the caller's first
  std::atomic<uint32_t> generation_{0};
  std::atomic<int> finished_{0};
  std::atomic<int> sleepers_{0};              // workers asleep on wake_
  std::atomic<bool> caller_sleeping_{false};  // the caller asleep on done_
  std::atomic<bool> stop_{false};
};

// body(u) for u in [0, units): on the pool when there is one and more than
// one unit, else in order on the calling thread.
void parallel_for(ThreadPool* pool, int units, TaskRef body);
// body(i) for i in [0, count), in a few contiguous chunks per thread.
void parallel_range(ThreadPool* pool, int count, TaskRef body);
inline int thread_count(const ThreadPool* pool) { return pool ? pool->size() : 1; }

// A pool of `threads` threads (at least 2). The last few made are kept, so
// that the next user of the same size (the next command) finds its
// threads started; they sleep in between. One user at a time runs a loop on
// a pool: a pool is used by the thread that asked for it, and no two users
// of the same size run at once.
std::shared_ptr<ThreadPool> shared_pool(int threads);

}  // namespace quorvel
