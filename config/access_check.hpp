#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_table.hpp"

namespace config {

// The bridge's own command that takes the bytes of a binary channel
// message; it is always let through.
inline constexpr std::string_view channel_fetch_command = "plugin:__channel|take";

// Local when the page has the scheme, host and port of the page origin
// ("tessaloom://localhost"), or the scheme and port of the page origin and a
// host whose first label is one of the protocols the host serves itself
// ("ipc" in "tessaloom://ipc.localhost"). Any other page, and an address that
// does not parse, is remote.
Origin classify_origin(std::string_view page_url, std::string_view page_origin,
                       std::span<const std::string_view> served_protocols = {});

// Tests one call of the page. A platform-service command ("plugin:" + service
// + "|" + command) passes with the grants that let it through, and is refused
// with "Command " + key + " not allowed by ACL" when none does. The
// application's own commands and the channel fetch pass without a lookup
// (with no grants). The window's one web view carries the window's label.
std::expected<std::vector<CommandGrant>, std::string> check_command_access(const PermissionTable& table,
                                                                           std::string_view key,
                                                                           std::string_view window_label,
                                                                           Origin origin);

// The refusal of a call that no handler takes.
std::string command_not_found(std::string_view key);

// The refusal of a call whose argument is invalid, such as a path with a
// ".." component: "invalid args `path` for command `exists`: " + message.
std::string invalid_args_message(std::string_view argument, std::string_view command, std::string_view message);

}  // namespace config
