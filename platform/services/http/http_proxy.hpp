#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The proxies the service sends through, read once from the environment.
struct HttpProxySettings {
  std::string http;      // for "http" URLs; empty: none
  std::string https;     // for "https" URLs; empty: none
  std::string all;       // for either when its own is empty
  std::string no_proxy;  // hosts reached directly, in curl's NO_PROXY syntax

  // Reads "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY" and "NO_PROXY", each in
  // upper case first, then in lower case; an empty value counts as unset.
  // When "REQUEST_METHOD" is set (a program run by a web server, where
  // "HTTP_PROXY" may come from a request header), no proxy is used at all.
  static HttpProxySettings from_environment(const std::function<std::optional<std::string>(const char*)>& lookup);

  // The proxy for a URL of `scheme`; empty for a direct connection.
  const std::string& for_scheme(std::string_view scheme) const;
};

// Looks a variable up in this process's environment.
std::optional<std::string> environment_variable(const char* name);

}  // namespace platform
