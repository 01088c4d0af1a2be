#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Tests a minisign signature of `payload`. `public_key` is the Base64 text of
// a minisign public-key file, `signature` the Base64 text of a minisign
// signature file. The signature must come from that key (same key id), sign
// the payload itself ("Ed") or its BLAKE2b-512 digest ("ED"), and its global
// signature over the trusted comment must hold too. The error is one of the
// texts below, or one that says which Base64 text could not be decoded.
std::expected<void, std::string> verify_minisign(std::span<const std::uint8_t> payload, std::string_view public_key,
                                                 std::string_view signature);

inline constexpr std::string_view minisign_verification_failed = "The signature verification failed";
inline constexpr std::string_view minisign_other_key =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view minisign_invalid_encoding = "Invalid encoding in minisign data";

}  // namespace platform
