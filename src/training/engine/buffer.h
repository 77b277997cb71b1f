// The engine's buffers: aligned to a cache line, their new elements left
// unset.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quorvel::engine {

// Alignment of the engine's buffers: a cache line.
constexpr std::size_t kBufferAlignment = 64;

// An allocator whose new elements are left unset, for buffers every element
// of which is written before it is read: they are not cleared first, and
// their pages are first touched by the threads that write them. The
// buffers start on a cache line.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{kBufferAlignment}));
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{kBufferAlignment}); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Buffer = std::vector<float, UnsetAllocator<float>>;

}  // namespace quorvel::engine
