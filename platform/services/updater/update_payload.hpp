#pragma once

#include <cstdint>
#include <span>

namespace platform {

// What a downloaded update is, by its first bytes.
enum class PayloadKind {
  zip,                // 50 4B 03 04, 50 4B 05 06, 50 4B 07 08, or 50 4B 30 30 50 4B 03 04
  executable,         // 4D 5A ("MZ")
  windows_installer,  // D0 CF 11 E0 A1 B1 1A E1
  linux_program,      // 7F 45 4C 46 (ELF)
  unknown,
};

PayloadKind payload_kind(std::span<const std::uint8_t> payload);

}  // namespace platform
