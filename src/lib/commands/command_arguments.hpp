#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "src/lib/commands/command_body.hpp"

namespace host {

// The text of the string member `argument` of the call's body, unchanged, or
// the argument error as the page receives it: "invalid args `argument` for
// command `command`: " and the reason. `expected` names the wanted type in the
// reason ("a string", "a borrowed string").
std::expected<std::string_view, std::string> take_string_argument(const CommandBody& body,
                                                                  std::string_view command,
                                                                  std::string_view argument,
                                                                  std::string_view expected);

}  // namespace host
