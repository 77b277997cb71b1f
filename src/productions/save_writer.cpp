#include "productions/save_writer.h"

#include <system_error>

namespace quorvel {

SaveWriter::SaveWriter(std::FILE* fp) : fp_(fp) {
  if (!fp_) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had: each text is written when it is handed over.
  }
}

SaveWriter::~SaveWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  thread_.join();
}

std::uint64_t SaveWriter::write(std::string_view text) {
  if (!fp_ || text.empty()) return 0;
  if (!thread_.joinable()) {
    std::fwrite(text.data(), 1, text.size(), fp_);
    return 0;
  }
  std::uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(text);
    ticket = ++handed_;
  }
  work_.notify_one();
  return ticket;
}

void SaveWriter::wait(std::uint64_t ticket) {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  written_.wait(lock, [&] { return done_ >= ticket; });
}

void SaveWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopped, with everything written
    const std::string_view text = queue_.front();
    lock.unlock();
    // A failed write leaves the stream's error mark, which closing the
    // file reports.
    std::fwrite(text.data(), 1, text.size(), fp_);
    lock.lock();
    queue_.pop_front();
    ++done_;
    written_.notify_all();
  }
}

}  // namespace quorvel
