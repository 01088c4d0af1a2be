/*
 * Fills 32 bytes from the system's random source and spells each as two lowercase hex digits, high
 * half first, so 0x0f becomes "0f".
 */
#include "platform/random_key.hpp"

#include <sys/random.h>

#include <array>
#include <cstdint>

#include "base/fatal.hpp"

namespace platform {

std::string draw_random_key() {
  std::array<std::uint8_t, 32> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked for, so each round continues where the last one
  // stopped.
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) base::fatal("cannot draw a key from the system's random source");
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (const auto byte : bytes) {
    key += digits[byte >> 4];
    key += digits[byte & 0xf];
  }
  return key;
}

}  // namespace platform
