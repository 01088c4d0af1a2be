/*
 * Compares header names character by character with case folded, and searches a header list from
 * front to back with that comparison.
 */
#include "platform/header_names.hpp"

#include <algorithm>
#include <cctype>

namespace platform {

bool same_header_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // tolower is defined only for EOF and unsigned char values; a plain char may be negative,
    // hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool has_header(const Headers& headers, std::string_view name) {
  return std::ranges::any_of(headers, [name](const auto& header) { return same_header_name(header.first, name); });
}

}  // namespace platform
