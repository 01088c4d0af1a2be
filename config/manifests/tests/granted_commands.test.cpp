#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "config/built_in_permissions.hpp"
#include "config/manifests/manifests.hpp"

namespace config {
namespace {

// The manifest of the service a command key names: a service of the desktop
// platform goes by its short name, its manifest by "core:" and that name.
const PermissionManifest* manifest_of(const ManifestMap& manifests, std::string_view service) {
  if (const PermissionManifest* core = manifests.find("core:" + std::string(service))) return core;
  return manifests.find(service);
}

bool allowed_by_an_entry(const PermissionManifest& manifest, std::string_view command) {
  return std::ranges::any_of(manifest.permissions, [&](const auto& item) {
    return std::ranges::find(item.value.allowed_commands, command) !=
           item.value.allowed_commands.end();
  });
}

TEST(GrantedCommands, EachIsAllowedByAnEntryOfItsServicesManifest) {
  const ManifestMap manifests = permission_manifests();
  const ResolvedPermissions resolved = built_in_permissions();
  ASSERT_EQ(resolved.allowed_commands.size(), 134u);
  for (const auto& [key, grants] : resolved.allowed_commands) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(key.starts_with("plugin:"));
    const std::size_t bar = key.find('|');
    ASSERT_NE(bar, std::string::npos);
    const std::string_view service = std::string_view(key).substr(7, bar - 7);
    const std::string_view command = std::string_view(key).substr(bar + 1);
    const PermissionManifest* manifest = manifest_of(manifests, service);
    ASSERT_NE(manifest, nullptr);
    EXPECT_TRUE(allowed_by_an_entry(*manifest, command));
  }
}

}  // namespace
}  // namespace config
