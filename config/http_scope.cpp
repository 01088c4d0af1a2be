/*
 * Reads URL patterns from the configuration and tests the address of a fetch against them.
 * check_http_url parses the address once, matches that parsed form against the deny and allow
 * lists and returns it.
 */
#include "config/http_scope.hpp"

#include <algorithm>

namespace config {
namespace {

bool any_match(const std::vector<HttpScopeEntry>& entries, const Url& url) {
  return std::ranges::any_of(entries, [&](const HttpScopeEntry& entry) { return entry.url.matches(url); });
}

}  // namespace

std::expected<HttpScopeEntry, std::string> HttpScopeEntry::read(const nlohmann::json& value) {
  // Only an object is searched, and the test below checks the kind again before it uses `member`.
  const auto member = value.is_object() ? value.find("url") : value.end();
  if (!value.is_object() || member == value.end() || !member->is_string()) {
    return std::unexpected("a URL entry must be an object with a \"url\" text");
  }
  auto pattern = UrlPattern::parse(member->get_ref<const std::string&>());
  if (!pattern) return std::unexpected(pattern.error());
  return HttpScopeEntry{std::move(*pattern)};
}

std::expected<Url, std::string> check_http_url(std::string_view address, const ScopeLists<HttpScopeEntry>& command,
                                               const ScopeLists<HttpScopeEntry>& global) {
  auto url = Url::parse(address);
  if (!url) return std::unexpected("invalid URL " + std::string(address) + ": " + url.error());
  // Returns before the lists are consulted, so a deny entry has no effect on a "data" address.
  if (url->scheme() == "data") return url;
  if (url->scheme() != "http" && url->scheme() != "https") {
    return std::unexpected("scheme " + url->scheme() + " not supported");
  }
  // A denied address and one that no entry allows get the same text.
  const auto refused = std::unexpected("url not allowed on the configured scope: " + std::string(address));
  // Both deny lists are tested first, so an allow entry in either scope cannot override them.
  if (any_match(command.deny, *url) || any_match(global.deny, *url)) return refused;
  if (any_match(command.allow, *url) || any_match(global.allow, *url)) return url;
  return refused;
}

}  // namespace config
