/*
 * Decides whether a page counts as local, whether its call may go on, and how a refusal is worded.
 */
#include "config/access_check.hpp"

#include <algorithm>

#include "config/url.hpp"

namespace config {

Origin classify_origin(std::string_view page_url, std::string_view page_origin,
                       std::span<const std::string_view> served_protocols) {
  const auto page = Url::parse(page_url);
  const auto origin = Url::parse(page_origin);
  if (!page || !origin || !page->host() || !origin->host()) return Origin::remote;
  if (page->scheme() != origin->scheme() || page->port() != origin->port()) return Origin::remote;
  if (*page->host() == *origin->host()) return Origin::local;
  const std::string_view host = *page->host();
  // "ipc.localhost" gives "ipc"; in a host without a dot, find returns npos and substr takes the
  // whole host.
  const std::string_view first_label = host.substr(0, host.find('.'));
  return std::ranges::find(served_protocols, first_label) != served_protocols.end() ? Origin::local
                                                                                    : Origin::remote;
}

std::expected<std::vector<CommandGrant>, std::string> check_command_access(const PermissionTable& table,
                                                                           std::string_view key,
                                                                           std::string_view window_label,
                                                                           Origin origin) {
  auto grants = table.find_grants(key, window_label, window_label, origin);
  if (grants) return std::move(*grants);
  const bool service_command = key.starts_with("plugin:");
  const bool looked_up = service_command || table.resolved().app_command_lookup;
  // Reached only when the table has no grant. The channel fetch needs its own exception because
  // its key also starts with "plugin:" and would be refused here. Other keys are refused only when
  // app_command_lookup is set.
  if (looked_up && key != channel_fetch_command) {
    return std::unexpected("Command " + std::string(key) + " not allowed by ACL");
  }
  // An empty list is a pass, unlike the error above: the caller learns that the call may go on but
  // that no grant, and so no scope id, belongs to it.
  return std::vector<CommandGrant>{};
}

std::string command_not_found(std::string_view key) { return "Command " + std::string(key) + " not found"; }

std::string invalid_args_message(std::string_view argument, std::string_view command, std::string_view message) {
  return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) + "`: " +
         std::string(message);
}

}  // namespace config

