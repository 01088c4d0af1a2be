#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace config {

// The bytes read as UTF-8: every invalid sequence (each maximal ill-formed
// part) becomes U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace config
