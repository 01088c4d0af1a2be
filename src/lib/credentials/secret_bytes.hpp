#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

// Overwrites memory with zeros in a way the optimiser cannot drop.
inline void wipe(void* data, std::size_t size) noexcept {
  auto* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

// Wipes every buffer before handing it back, also the ones a container
// leaves behind when it grows.
template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* data, std::size_t count) noexcept {
    wipe(data, count * sizeof(T));
    std::allocator<T>{}.deallocate(data, count);
  }

  friend bool operator==(const WipingAllocator&, const WipingAllocator&) = default;
};

// A credential's value in any form: never logged, wiped when released.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

}  // namespace host
