// A regular file's text mapped into memory, read-only, for the readers that
// take a file whole: its pages come straight from the system's file cache,
// with no copy into a buffer of our own and no fresh memory to fault in.
//
// Should another program shorten the file while it is mapped, the pages
// past its new end read as zero bytes (which no reader takes for a number
// or a blank) instead of ending the program with a bus error.
#pragma once

#include <cstddef>

namespace quorvel {

class MappedFile {
 public:
  MappedFile() = default;
  // The bytes of the file open as `fd` from `from` to its end, when that
  // is worth mapping (at least `least` bytes) and the system maps it;
  // otherwise empty.
  static MappedFile map(int fd, std::size_t from, std::size_t least);
  ~MappedFile() { unmap(); }
  MappedFile(MappedFile&& other) noexcept { *this = static_cast<MappedFile&&>(other); }
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool mapped() const { return base_ != nullptr; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  void unmap() noexcept;

 private:
  char* base_ = nullptr;  // the mapping, from a page boundary
  std::size_t length_ = 0;
  const char* data_ = nullptr;  // the first byte asked for
  std::size_t size_ = 0;
};

}  // namespace quorvel
