// Work done on a thread of its own while the caller goes on, for the
// dialogues that overlap two phases of a command.
#pragma once

#include <cassert>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvel {

// Runs one piece of work at a time on a thread of its own (on the caller's,
// at once, when the system gives no thread); finish() waits for it and
// throws what it threw. The end of the object waits for it too.
class Background {
 public:
  Background() = default;
  ~Background() { join(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  template <class Work>
  void start(Work work) {
    assert(!thread_.joinable());
    failure_ = nullptr;
    auto run = [this, work] {
      try {
        work();
      } catch (...) {
        failure_ = std::current_exception();
      }
    };
    try {
      thread_ = std::thread(run);
    } catch (const std::system_error&) {
      run();
    }
  }
  void finish() {
    join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::thread thread_;
  std::exception_ptr failure_;
};

}  // namespace quorvel
