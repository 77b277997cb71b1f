// The production save file written on a thread of its own: productions
// from a file hand their saved text over in order as they are shown, and
// the writing goes on while the next ones are made and shown.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

namespace quorvel {

class SaveWriter {
 public:
  // Writes to `fp`; null: nothing is saved.
  explicit SaveWriter(std::FILE* fp);
  // Writes all that was handed over, then ends.
  ~SaveWriter();
  SaveWriter(const SaveWriter&) = delete;
  SaveWriter& operator=(const SaveWriter&) = delete;

  // Hands `text` over to be written after the text handed over before it.
  // The text must stay as it is until it has been written: wait for the
  // ticket returned before changing it.
  std::uint64_t write(std::string_view text);
  // Waits until the text of `ticket` and all before it are written.
  void wait(std::uint64_t ticket);
  // Waits until all that was handed over is written, and hands the
  // stream's buffer to the system: a program killed afterwards leaves it
  // in the file.
  void flush();

 private:
  void run();
  std::size_t first_run(const char*& begin, std::size_t& texts, bool& whole) const;

  std::FILE* fp_;
  std::mutex mutex_;
  std::condition_variable work_, written_;
  std::deque<std::string_view> queue_;
  std::uint64_t handed_ = 0;  // tickets given
  std::uint64_t done_ = 0;    // tickets written
  int waiting_ = 0;           // threads in wait()
  bool stop_ = false;
  std::thread thread_;  // none: the text is written as it is handed over
};

}  // namespace quorvel
