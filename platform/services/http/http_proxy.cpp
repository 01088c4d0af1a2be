/*
 * Turns environment variables into a fixed set of proxy settings through a lookup the caller
 * supplies, and picks a proxy from them by URL scheme.
 */
#include "platform/services/http/http_proxy.hpp"

#include <cstdlib>

namespace platform {

HttpProxySettings HttpProxySettings::from_environment(
    const std::function<std::optional<std::string>(const char*)>& lookup) {
  if (lookup("REQUEST_METHOD")) return {};
  const auto read = [&](const char* upper, const char* lower) {
    for (const char* name : {upper, lower}) {
      if (auto value = lookup(name); value && !value->empty()) return *value;
    }
    return std::string();
  };
  return {.http = read("HTTP_PROXY", "http_proxy"),
          .https = read("HTTPS_PROXY", "https_proxy"),
          .all = read("ALL_PROXY", "all_proxy"),
          .no_proxy = read("NO_PROXY", "no_proxy")};
}

// The reference points into this object, so it must not outlive it. Every scheme but exactly
// "https" takes `http`.
const std::string& HttpProxySettings::for_scheme(std::string_view scheme) const {
  const std::string& own = scheme == "https" ? https : http;
  return own.empty() ? all : own;
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  // Copied at once, because a later setenv or putenv may invalidate the pointer.
  return std::string(value);
}

}  // namespace platform
