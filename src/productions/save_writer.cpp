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
  if (done_ >= ticket) return;
  ++waiting_;
  work_.notify_one();
  written_.wait(lock, [&] { return done_ >= ticket; });
  --waiting_;
}

void SaveWriter::flush() {
  if (!fp_) return;
  std::uint64_t last = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last = handed_;
  }
  wait(last);
  // A failed flush leaves the stream's error mark, which closing the file
  // reports.
  std::fflush(fp_);
}

// The first run of texts in the queue that follow each other in memory:
// its characters, and whether it is whole (other text follows it).
std::size_t SaveWriter::first_run(const char*& begin, std::size_t& texts, bool& whole) const {
  begin = queue_.empty() ? nullptr : queue_.front().data();
  std::size_t size = 0;
  texts = 0;
  whole = false;
  for (const std::string_view text : queue_) {
    if (text.data() != begin + size) {
      whole = true;
      break;
    }
    size += text.size();
    ++texts;
  }
  return size;
}

void SaveWriter::run() {
  // Large writes cost the system much less than many small ones: the texts
  // that follow each other in memory are written together, once they make
  // a run that is whole or large, or when the text is waited for.
  constexpr std::size_t kLarge = 256 << 10;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const char* begin = nullptr;
    std::size_t texts = 0;
    bool whole = false;
    std::size_t size = 0;
    work_.wait(lock, [&] {
      size = first_run(begin, texts, whole);
      return (stop_ && queue_.empty()) || (texts > 0 && (whole || size >= kLarge || stop_ || waiting_ > 0));
    });
    if (queue_.empty()) return;  // stopped, with everything written
    lock.unlock();
    // A failed write leaves the stream's error mark, which closing the
    // file reports.
    std::fwrite(begin, 1, size, fp_);
    lock.lock();
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(texts));
    done_ += texts;
    written_.notify_all();
  }
}

}  // namespace quorvel
