// How much memory this process may still use, and the refusal shown when a
// network, a training set or the like would need more.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"

namespace quorvel {
class CharSource;
}

namespace quorvel::memory {

// Bytes this process may still allocate: the least of the memory the system
// has available (swap not counted: a program driven into swap does not come
// back), the room its memory cgroup leaves, and the room left under its
// address-space and data-size limits. Below `wanted` bytes or 1 GB, the
// memory malloc keeps from earlier frees is handed back first.
std::uint64_t available_bytes(std::uint64_t wanted = 0);

// Lets malloc keep blocks of up to tens of megabytes that are freed for the
// next allocation instead of handing them back to the system: a compiled
// network is made and dropped by every find error or production run, and
// fresh pages cost a fault each. Called once at the start.
void keep_freed_memory();

// True when this process has an address-space limit (`ulimit -v`): then
// address space that is only reserved, as a thread's stack, counts too.
bool address_space_limited();

// Kept free beyond every estimate, for the buffers and screens around it.
constexpr std::uint64_t kWorkingRoom = std::uint64_t{16} << 20;

// A byte count as the messages show it: "7.2 GB", "512 MB", "3.0 KB".
std::string size_text(std::uint64_t bytes);

// "Not enough memory: this needs 7.2 GB, 2.9 GB are available."
std::string shortage_message(std::uint64_t needed, std::uint64_t available);

// Whether `needed` bytes (the working room added) fit: ok, or no_memory
// with the shortage message.
Status fits(std::uint64_t needed);

// Watches something that grows record by record as a file is read, and
// refuses it as soon as its whole need is seen not to fit. Every few
// megabytes it compares with what is available the need projected for the
// whole: when `source` reads a regular file, what was made so far and the
// rest of the file at the rate (bytes made per character read) of the
// stretch read since the last check; otherwise (a pipe, a text) what is
// counted and the next few megabytes.
class GrowthCheck {
 public:
  explicit GrowthCheck(const CharSource& source) : source_(&source) {}
  // Counts `bytes` about to be allocated for text not read yet; false when
  // the whole need does not fit, with the shortage message in message().
  bool add(std::uint64_t bytes) {
    counted_ += bytes;
    return counted_ < next_check_ || check(bytes);
  }
  const std::string& message() const { return message_; }

 private:
  bool check(std::uint64_t pending);

  const CharSource* source_;
  std::uint64_t counted_ = 0;
  std::uint64_t next_check_ = 0;
  // At the last check: the bytes made and the characters read by then.
  std::uint64_t made_before_ = 0;
  std::uint64_t read_before_ = 0;
  std::string message_;
};

}  // namespace quorvel::memory
