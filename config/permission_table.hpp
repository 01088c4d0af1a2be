#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/glob_pattern.hpp"
#include "config/manifests/manifests.hpp"
#include "config/manifests/scope_value.hpp"
#include "config/scope_lists.hpp"
#include "config/url.hpp"
#include "config/origin.hpp"
#include "config/url_pattern.hpp"

namespace config {

// One way in which a command is allowed.
struct CommandGrant {
  // Absent: only local pages; present: remote pages whose address matches.
  std::optional<UrlPattern> remote_pages;
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  std::optional<std::uint64_t> scope_id;
};

// Scope entries as stored; each service reads them into its own entry type.
struct CommandScope {
  std::span<const ScopeValue> allow;
  std::span<const ScopeValue> deny;
};
using GlobalScope = CommandScope;

// A scope-entry type is read from the JSON form of one stored entry.
template <typename Entry>
concept ScopeEntry = requires(const nlohmann::json& value) {
  { Entry::read(value) } -> std::same_as<std::expected<Entry, std::string>>;
};

// The grants and scopes that the table is made from.
struct ResolvedPermissions {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_commands;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_commands;
  std::map<std::uint64_t, CommandScope> command_scopes;
  std::map<std::string, GlobalScope, std::less<>> global_scopes;
  bool app_command_lookup = false;
};

// Decides which platform-service commands the front end may call, from
// which window and page, and with which scope entries. Fixed when made; only
// its two caches of typed scope entries fill on use, behind one lock.
class PermissionTable {
 public:
  PermissionTable(ManifestMap manifests, ResolvedPermissions resolved);
  // An empty table: it lets no command through.
  PermissionTable() : PermissionTable(ManifestMap{}, ResolvedPermissions{}) {}

  // The grants that let the call through, or none. A page address is needed
  // only to match a grant for remote pages.
  std::optional<std::vector<CommandGrant>> find_grants(std::string_view key, std::string_view window_label,
                                                       std::string_view webview_label, Origin origin,
                                                       const Url* page = nullptr) const;

  // The merged command scopes of `grants`, read as `Entry`. Fails with
  // "error deserializing scope: " + the reader's message.
  template <ScopeEntry Entry>
  std::expected<ScopeLists<Entry>, std::string> command_scope_for(const std::vector<CommandGrant>& grants) const;

  // The service's global scope read as `Entry`; two empty lists for a
  // service without one.
  template <ScopeEntry Entry>
  std::expected<SharedScopeLists<Entry>, std::string> global_scope_for(std::string_view service) const;

  // The command scope of `id` read as `Entry`, read once and then shared.
  template <ScopeEntry Entry>
  std::expected<SharedScopeLists<Entry>, std::string> typed_command_scope(std::uint64_t id) const;

  const ManifestMap& manifests() const { return manifests_; }
  const ResolvedPermissions& resolved() const { return resolved_; }

  // The ids that have a cache slot, and how many typed lists are cached.
  std::vector<std::uint64_t> command_scope_slots() const;
  std::size_t cached_scope_count() const;

 private:
  using Slot = std::map<std::type_index, std::shared_ptr<const void>>;
  struct Caches {
    std::mutex mutex;
    std::map<std::uint64_t, Slot> command_scopes;
    std::map<std::pair<std::string, std::type_index>, std::shared_ptr<const void>> global_scopes;
  };

  template <ScopeEntry Entry>
  static std::expected<SharedScopeLists<Entry>, std::string> read_scope(const CommandScope& scope);

  ManifestMap manifests_;
  ResolvedPermissions resolved_;
  std::unique_ptr<Caches> caches_;
};

// Reads stored entries as `Entry`, in order.
template <ScopeEntry Entry>
std::expected<std::vector<Entry>, std::string> read_scope_values(std::span<const ScopeValue> values) {
  std::vector<Entry> entries;
  for (const auto& value : values) {
    auto json = to_json(value);
    if (!json) return std::unexpected("error deserializing scope: " + json.error());
    auto entry = Entry::read(*json);
    if (!entry) return std::unexpected("error deserializing scope: " + entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

template <ScopeEntry Entry>
std::expected<SharedScopeLists<Entry>, std::string> PermissionTable::read_scope(const CommandScope& scope) {
  auto allow = read_scope_values<Entry>(scope.allow);
  if (!allow) return std::unexpected(allow.error());
  auto deny = read_scope_values<Entry>(scope.deny);
  if (!deny) return std::unexpected(deny.error());
  return std::make_shared<const ScopeLists<Entry>>(ScopeLists<Entry>{std::move(*allow), std::move(*deny)});
}

template <ScopeEntry Entry>
std::expected<SharedScopeLists<Entry>, std::string> PermissionTable::typed_command_scope(std::uint64_t id) const {
  const auto scope = resolved_.command_scopes.find(id);
  if (scope == resolved_.command_scopes.end()) return std::make_shared<const ScopeLists<Entry>>();
  std::lock_guard lock(caches_->mutex);
  auto& slot = caches_->command_scopes[id];
  if (const auto cached = slot.find(typeid(Entry)); cached != slot.end()) {
    return std::static_pointer_cast<const ScopeLists<Entry>>(cached->second);
  }
  auto lists = read_scope<Entry>(scope->second);
  if (lists) slot.emplace(typeid(Entry), *lists);
  return lists;
}

template <ScopeEntry Entry>
std::expected<ScopeLists<Entry>, std::string> PermissionTable::command_scope_for(
    const std::vector<CommandGrant>& grants) const {
  ScopeLists<Entry> merged;
  for (const auto& grant : grants) {
    if (!grant.scope_id) continue;
    const auto lists = typed_command_scope<Entry>(*grant.scope_id);
    if (!lists) return std::unexpected(lists.error());
    merged.allow.insert(merged.allow.end(), (*lists)->allow.begin(), (*lists)->allow.end());
    merged.deny.insert(merged.deny.end(), (*lists)->deny.begin(), (*lists)->deny.end());
  }
  return merged;
}

template <ScopeEntry Entry>
std::expected<SharedScopeLists<Entry>, std::string> PermissionTable::global_scope_for(
    std::string_view service) const {
  std::lock_guard lock(caches_->mutex);
  const auto key = std::make_pair(std::string(service), std::type_index(typeid(Entry)));
  if (const auto cached = caches_->global_scopes.find(key); cached != caches_->global_scopes.end()) {
    return std::static_pointer_cast<const ScopeLists<Entry>>(cached->second);
  }
  const auto scope = resolved_.global_scopes.find(service);
  auto lists = read_scope<Entry>(scope == resolved_.global_scopes.end() ? GlobalScope{} : scope->second);
  if (lists) caches_->global_scopes.emplace(key, *lists);
  return lists;
}

}  // namespace config
