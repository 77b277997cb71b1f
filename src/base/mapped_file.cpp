#include "base/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace quorvel {

namespace {

// The mappings alive, for the bus-error handler: a fixed table it can read
// without locks. A slot holds a mapping's first and last byte addresses.
constexpr int kSlots = 16;
std::atomic<std::uintptr_t> slot_begin[kSlots];
std::atomic<std::uintptr_t> slot_end[kSlots];
std::mutex slots_guard;  // taking and freeing slots
struct sigaction previous_bus_action;
bool handler_installed = false;

// A bus error in one of our mappings means the file was shortened under
// it: a page of zeros takes the place of the page that is gone, and the
// read is made again. Any other bus error goes to the handler there was.
void on_bus_error(int signal, siginfo_t* info, void* context) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (int s = 0; s < kSlots; ++s) {
    const std::uintptr_t begin = slot_begin[s].load(std::memory_order_acquire);
    if (begin != 0 && at >= begin && at <= slot_end[s].load(std::memory_order_acquire)) {
      const std::uintptr_t page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
      void* page = reinterpret_cast<void*>(at & ~(page_size - 1));
      if (mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) return;
    }
  }
  if (previous_bus_action.sa_flags & SA_SIGINFO) {
    if (previous_bus_action.sa_sigaction) {
      previous_bus_action.sa_sigaction(signal, info, context);
      return;
    }
  } else if (previous_bus_action.sa_handler != SIG_DFL && previous_bus_action.sa_handler != SIG_IGN) {
    previous_bus_action.sa_handler(signal);
    return;
  }
  // The default action: the fault happens again with it in place.
  ::signal(SIGBUS, SIG_DFL);
}

// A slot for [begin, end], the handler installed; -1 when none is free.
int take_slot(const char* begin, std::size_t length) {
  std::lock_guard<std::mutex> lock(slots_guard);
  if (!handler_installed) {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &previous_bus_action) != 0) return -1;
    handler_installed = true;
  }
  for (int s = 0; s < kSlots; ++s) {
    if (slot_begin[s].load(std::memory_order_relaxed) == 0) {
      const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(begin);
      slot_end[s].store(b + length - 1, std::memory_order_release);
      slot_begin[s].store(b, std::memory_order_release);
      return s;
    }
  }
  return -1;
}

void free_slot(const char* begin) {
  std::lock_guard<std::mutex> lock(slots_guard);
  for (int s = 0; s < kSlots; ++s) {
    if (slot_begin[s].load(std::memory_order_relaxed) == reinterpret_cast<std::uintptr_t>(begin)) {
      slot_begin[s].store(0, std::memory_order_release);
    }
  }
}

}  // namespace

MappedFile MappedFile::map(int fd, std::size_t from, std::size_t least) {
  MappedFile m;
  struct stat file {};
  if (fd < 0 || fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return m;
  const std::size_t size = static_cast<std::size_t>(file.st_size);
  if (from > size || size - from < least || size - from == 0) return m;
  const std::size_t page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t start = from / page_size * page_size;
  const std::size_t length = size - start;
  void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
  if (base == MAP_FAILED) return m;
  if (take_slot(static_cast<char*>(base), length) < 0) {
    munmap(base, length);
    return m;
  }
  m.base_ = static_cast<char*>(base);
  m.length_ = length;
  m.data_ = m.base_ + (from - start);
  m.size_ = size - from;
  return m;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    unmap();
    base_ = other.base_;
    length_ = other.length_;
    data_ = other.data_;
    size_ = other.size_;
    other.base_ = nullptr;
    other.data_ = nullptr;
    other.length_ = other.size_ = 0;
  }
  return *this;
}

void MappedFile::unmap() noexcept {
  if (!base_) return;
  free_slot(base_);
  munmap(base_, length_);
  base_ = nullptr;
  data_ = nullptr;
  length_ = size_ = 0;
}

}  // namespace quorvel
