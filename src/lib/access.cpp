#include "src/lib/access.hpp"

#include "config/access_check.hpp"
#include "platform/app.hpp"

namespace host {

platform::AccessCheck access_check() {
  return [](const platform::App& app, std::string_view key, std::string_view window_label,
            platform::Origin origin) -> std::expected<void, std::string> {
    const auto config_origin = origin == platform::Origin::local ? config::Origin::local : config::Origin::remote;
    auto grants = config::check_command_access(app.context().permissions, key, window_label, config_origin);
    if (!grants) return std::unexpected(std::move(grants.error()));
    return {};
  };
}

}  // namespace host
