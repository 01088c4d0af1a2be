#include "config/utf8.hpp"

namespace config {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence that starts at `at`, or the length
// of the ill-formed prefix to replace (at least 1) as a negative number.
int sequence_length(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::uint8_t lead = bytes[at];
  if (lead < 0x80) return 1;
  int length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return -i;
    const std::uint8_t next = bytes[at + i];
    if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return -i;
  }
  return length;
}

}  // namespace

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const int length = sequence_length(bytes, at);
    if (length > 0) {
      text.append(reinterpret_cast<const char*>(bytes.data() + at), static_cast<std::size_t>(length));
      at += static_cast<std::size_t>(length);
    } else {
      text += replacement;
      at += static_cast<std::size_t>(-length);
    }
  }
  return text;
}

}  // namespace config
