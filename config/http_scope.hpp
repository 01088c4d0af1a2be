#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/scope_lists.hpp"
#include "config/url.hpp"
#include "config/url_pattern.hpp"

namespace config {

// One entry of the HTTP scope: {"url": pattern}.
struct HttpScopeEntry {
  UrlPattern url;

  static std::expected<HttpScopeEntry, std::string> read(const nlohmann::json& value);
};

// Tests the address of a fetch before anything is sent. An "http" or
// "https" address passes when no denied entry and at least one allowed entry
// (of the command scope, then the global scope) matches; a "data" address is
// answered without a scope test. The result is the parsed address, the one
// the request must be sent to.
std::expected<Url, std::string> check_http_url(std::string_view address, const ScopeLists<HttpScopeEntry>& command,
                                               const ScopeLists<HttpScopeEntry>& global);

}  // namespace config
