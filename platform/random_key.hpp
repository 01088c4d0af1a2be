#pragma once

#include <string>

namespace platform {

// A key of 32 random bytes from the system's source, as 64 hex digits.
// Ends the process when the source fails.
std::string draw_random_key();

}  // namespace platform
