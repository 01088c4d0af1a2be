/*
 * Supplies an access check that captures nothing: each call reads the permissions from the app it
 * is given, drops what a grant yields and moves a refusal's text to the caller.
 */
#include "src/lib/access.hpp"

#include "config/access_check.hpp"
#include "platform/app.hpp"

namespace host {

platform::AccessCheck access_check() {
  return [](const platform::App& app, std::string_view key, std::string_view window_label,
            platform::Origin origin) -> std::expected<void, std::string> {
    auto grants = config::check_command_access(app.context().permissions, key, window_label, origin);
    if (!grants) return std::unexpected(std::move(grants.error()));
    return {};
  };
}

}  // namespace host
