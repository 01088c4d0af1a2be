#pragma once

#include <string_view>

namespace platform {

// The standard reason phrase of an HTTP status code ("Not Found" for 404),
// or "<unknown status code>" for a code without one.
std::string_view http_reason_phrase(long status);

}  // namespace platform
