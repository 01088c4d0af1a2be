#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "config/manifests/ordered_map_view.hpp"
#include "config/manifests/scope_value.hpp"

namespace config {

// One grantable unit of a platform service.
struct PermissionEntry {
  std::string_view identifier;
  std::span<const std::string_view> allowed_commands;  // in stored order
  std::span<const std::string_view> denied_commands;   // in stored order
  std::optional<std::string_view> description;
  std::optional<std::span<const ScopeValue>> scope_allow;
  std::optional<std::span<const ScopeValue>> scope_deny;
  std::optional<std::span<const std::uint8_t>> platforms;  // one byte per platform
  std::optional<std::uint64_t> version;                    // never zero when present
};

// A named set of entries and groups. A member is either the bare identifier
// of an entry or group of the same manifest, or another manifest's key, ":"
// and an identifier of that manifest ("core:window:default").
struct PermissionGroup {
  std::string_view identifier;
  std::string_view description;
  std::span<const std::string_view> members;  // in stored order
};

// The permissions one platform service publishes. The default group lives in
// its own field; neither map has the key "default".
struct PermissionManifest {
  std::optional<PermissionGroup> default_group;
  OrderedMapView<PermissionEntry> permissions;        // keyed by identifier
  OrderedMapView<PermissionGroup> permission_groups;  // keyed by identifier
  std::optional<ScopeValue> global_scope_schema;      // a JSON value
};

// Manifests keyed by the service's manifest key ("core:window", "fs").
using ManifestMap = OrderedMapView<PermissionManifest>;

}  // namespace config
