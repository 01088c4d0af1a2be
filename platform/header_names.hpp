#pragma once

#include <string_view>

#include "platform/invocation.hpp"

namespace platform {

// Header names compare without regard to ASCII letter case.
bool same_header_name(std::string_view a, std::string_view b);

// Whether `headers` hold one named `name`.
bool has_header(const Headers& headers, std::string_view name);

}  // namespace platform
