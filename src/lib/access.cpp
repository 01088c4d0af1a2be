#include "src/lib/access.hpp"

namespace host {

platform::AccessCheck access_check() {
  // No platform-service command is granted yet: refuse them all.
  return [](std::string_view key, std::string_view, platform::Origin) -> std::expected<void, std::string> {
    return std::unexpected("Command " + std::string(key) + " not allowed by ACL");
  };
}

}  // namespace host
