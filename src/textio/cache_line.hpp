#pragma once

#include <cstddef>
#include <new>

// What threads write often must not share a cache line with what another thread reads or
// writes: every such write would take the line from the other core's cache. The heap has one
// arena for all threads, so small blocks of different threads lie side by side there.
constexpr std::size_t k_cache_line = 64;

// Gives each block whole cache lines of its own.
template <typename T>
struct CacheLineAllocator {
  using value_type = T;
  CacheLineAllocator() = default;
  template <typename U>
  explicit CacheLineAllocator(const CacheLineAllocator<U>&) {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = (count * sizeof(T) + k_cache_line - 1) / k_cache_line * k_cache_line;
    return static_cast<T*>(::operator new (bytes, std::align_val_t{k_cache_line}));
  }
  void deallocate(T* block, std::size_t) {
    ::operator delete (block, std::align_val_t{k_cache_line});
  }

  template <typename U>
  bool operator==(const CacheLineAllocator<U>&) const {
    return true;
  }
};
