#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace config {

// The content type of a served file, chosen from the requested key and the
// file's bytes: a key ending in ".svg" by its suffix alone; otherwise the
// bytes' signature when it names a type other than "text/plain"; otherwise
// the key's suffix.
std::string_view content_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

// The type that the suffix of `key` names (the text after its last ".", or
// the whole key); "text/html" for any suffix that is not known.
std::string_view content_type_by_suffix(std::string_view key);

// The type that the leading bytes name, or empty when no signature matches.
std::string_view content_type_by_signature(std::span<const std::uint8_t> bytes);

}  // namespace config
