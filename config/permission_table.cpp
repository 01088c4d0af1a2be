/*
 * Answers which grants let a command call through, and reports on the caches of typed scopes.
 * Denials are consulted before allowances. The grants and scopes stay as constructed, so looking
 * up grants takes no lock, while the methods that look into the caches hold their mutex.
 */
#include "config/permission_table.hpp"

#include <algorithm>

namespace config {
namespace {

// The two kinds of grant exclude each other: one with remote pages never covers a local page. A
// remote call without a page address matches nothing.
bool origin_matches(const CommandGrant& grant, Origin origin, const Url* page) {
  if (!grant.remote_pages) return origin == Origin::local;
  return origin == Origin::remote && page != nullptr && grant.remote_pages->matches(*page);
}

// One match on either label is enough. A grant whose pattern lists are both empty matches no
// window.
bool label_matches(const CommandGrant& grant, std::string_view window_label, std::string_view webview_label) {
  const auto matches = [](std::string_view label) {
    return [label](const GlobPattern& pattern) { return pattern.matches_label(label); };
  };
  return std::ranges::any_of(grant.webview_patterns, matches(webview_label)) ||
         std::ranges::any_of(grant.window_patterns, matches(window_label));
}

}  // namespace

PermissionTable::PermissionTable(ManifestMap manifests, ResolvedPermissions resolved)
    : manifests_(manifests), resolved_(std::move(resolved)), caches_(std::make_unique<Caches>()) {
  // Gives each scope id an empty slot up front, so the slots show all known ids before any scope
  // is read. It must use resolved_, as the parameter has been moved from.
  for (const auto& [id, scope] : resolved_.command_scopes) caches_->command_scopes.emplace(id, Slot{});
}

std::optional<std::vector<CommandGrant>> PermissionTable::find_grants(std::string_view key,
                                                                      std::string_view window_label,
                                                                      std::string_view webview_label,
                                                                      Origin origin, const Url* page) const {
  if (const auto denied = resolved_.denied_commands.find(key); denied != resolved_.denied_commands.end()) {
    const auto applies = [&](const CommandGrant& grant) { return origin_matches(grant, origin, page); };
    // A denial is matched by origin alone; the labels play no part.
    if (std::ranges::any_of(denied->second, applies)) return std::nullopt;
  }
  const auto allowed = resolved_.allowed_commands.find(key);
  if (allowed == resolved_.allowed_commands.end()) return std::nullopt;
  std::vector<CommandGrant> kept;
  for (const auto& grant : allowed->second) {
    if (origin_matches(grant, origin, page) && label_matches(grant, window_label, webview_label)) {
      kept.push_back(grant);
    }
  }
  // An empty result becomes nullopt, so a returned list always holds at least one grant.
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::vector<std::uint64_t> PermissionTable::command_scope_slots() const {
  std::lock_guard lock(caches_->mutex);
  std::vector<std::uint64_t> ids;
  for (const auto& [id, slot] : caches_->command_scopes) ids.push_back(id);
  return ids;
}

// Counts one per entry type read: a command scope read as two types counts twice.
std::size_t PermissionTable::cached_scope_count() const {
  std::lock_guard lock(caches_->mutex);
  std::size_t count = caches_->global_scopes.size();
  for (const auto& [id, slot] : caches_->command_scopes) count += slot.size();
  return count;
}

}  // namespace config
