/*
 * Holds a version's three numbers and two optional suffixes, where an empty suffix means there is
 * none. Equality compares build metadata too, so 1.0.8+a and 1.0.8+b differ.
 */
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace config {

// major.minor.patch[-pre-release][+build-metadata]
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;

  static std::expected<SemanticVersion, std::string> parse(std::string_view text);
  std::string to_string() const;

  bool operator==(const SemanticVersion&) const = default;
};

}  // namespace config
