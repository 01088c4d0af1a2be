/*
 * Builds the policy string from a fixed list of local sources, and widens it for fetches by the
 * one origin taken from the DSN, if that yields one.
 */
#include "platform/page_network_policy.hpp"

#include <optional>

#include "config/url.hpp"
#include "platform/backend.hpp"

namespace platform {
namespace {

// The origin of the endpoint a DSN names ("https://key@host:port/project"),
// none for an empty or unreadable one.
std::optional<std::string> reporting_origin(std::string_view dsn) {
  const auto url = config::Url::parse(dsn);
  if (!url || !url->host() || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;
  std::string origin = url->scheme() + "://" + *url->host();
  if (url->port()) origin += ":" + std::to_string(*url->port());
  return origin;
}

}  // namespace

std::string page_network_policy(std::string_view dsn) {
  const std::string local = "'self' " + std::string(page_scheme) + ": " + std::string(ipc_scheme) + ": data: blob:";
  std::string policy =
      "default-src " + local + " 'unsafe-inline' 'unsafe-eval' 'wasm-unsafe-eval'; worker-src 'none'; form-action 'self'";
  // A connect-src directive replaces default-src for fetches instead of adding to it, so the local
  // sources have to be repeated here or the page would lose its ipc calls.
  if (const auto origin = reporting_origin(dsn)) policy += "; connect-src " + local + " " + *origin;
  return policy;
}

}  // namespace platform
