#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/lib/credentials/secret_bytes.hpp"

namespace host {

// UTF-8 text as UTF-16 code units in little-endian byte order, without
// byte-order mark or terminator; nothing when the text is not valid UTF-8.
std::optional<SecretBytes> encode_utf16le(std::string_view utf8);

// The reverse, strictly: an odd size or an unpaired surrogate gives nothing.
std::optional<std::string> decode_utf16le(std::span<const std::uint8_t> blob);

}  // namespace host
