#pragma once

#include <cstdint>
#include <string>

namespace host {

// The text under which a Windows error code is reported to the page.
std::string windows_error_text(std::uint32_t code);

}  // namespace host
