#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace platform {

// Reads a date and time in RFC 3339 form ("2026-12-01T09:30:00.5+01:00") and
// writes it back in one form: "T" between date and time, the fraction as
// given, "Z" for a zero offset. The error says what is wrong.
std::expected<std::string, std::string> normalize_rfc3339(std::string_view text);

}  // namespace platform
