#pragma once

#include <string>
#include <string_view>

namespace host {

// The id as a quoted, escaped text: printable characters stay, `"` and `\`
// get a backslash, NUL, tab, line feed and carriage return become \0 \t \n
// \r, and other non-printable characters and combining marks become \u{hex}.
std::string quoted_menu_id(std::string_view id);

}  // namespace host
