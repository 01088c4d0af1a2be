#include "config/permission_table.hpp"

#include <gtest/gtest.h>

#include "config/built_in_permissions.hpp"
#include "config/build_settings.hpp"
#include "config/fs_scope.hpp"
#include "config/http_scope.hpp"

namespace config {
namespace {

PermissionTable built_in_table() { return PermissionTable(ManifestMap{}, built_in_permissions()); }

TEST(PermissionTable, FindsGrantsForTheMainWindowsLocalPageOnly) {
  struct Case {
    const char* key;
    const char* window;
    Origin origin;
    bool found;
    std::optional<std::uint64_t> scope_id;
  };
  const Case cases[] = {
      {"plugin:window|hide", "main", Origin::local, true, std::nullopt},
      {"plugin:window|hide", "Main", Origin::local, false, std::nullopt},
      {"plugin:window|hide", "main2", Origin::local, false, std::nullopt},
      {"plugin:window|hide", "", Origin::local, false, std::nullopt},
      {"plugin:window|hide", "settings", Origin::local, false, std::nullopt},
      {"plugin:window|hide", "main", Origin::remote, false, std::nullopt},
      {"plugin:fs|exists", "main", Origin::local, true, 5},
      {"plugin:fs|write_file", "main", Origin::local, true, 6},
      {"plugin:http|fetch", "main", Origin::local, true, 1},
      {"plugin:http|fetch_send", "main", Origin::local, true, 4},
      {"plugin:opener|open_path", "main", Origin::local, true, 7},
      {"plugin:app|platform_version", "main", Origin::local, true, std::nullopt},
      {"plugin:fs|exists", "main", Origin::remote, false, std::nullopt},
      // Not granted at all.
      {"plugin:window|show", "main", Origin::local, false, std::nullopt},
      {"plugin:fs|read_file", "main", Origin::local, false, std::nullopt},
      {"plugin:os|platform", "main", Origin::local, false, std::nullopt},
      {"plugin:opener|open_url", "main", Origin::local, false, std::nullopt},
      {"plugin:Window|hide", "main", Origin::local, false, std::nullopt},
      {"plugin:window|Hide", "main", Origin::local, false, std::nullopt},
      {"plugin:core:window|hide", "main", Origin::local, false, std::nullopt},
      {"plugin:window", "main", Origin::local, false, std::nullopt},
      {"window|hide", "main", Origin::local, false, std::nullopt},
      {"get_entry", "main", Origin::local, false, std::nullopt},
  };
  const auto table = built_in_table();
  for (const auto& c : cases) {
    const auto grants = table.find_grants(c.key, c.window, c.window, c.origin);
    ASSERT_EQ(grants.has_value(), c.found) << c.key << " from " << c.window;
    if (!grants) continue;
    ASSERT_EQ(grants->size(), 1u) << c.key;
    EXPECT_EQ(grants->front().scope_id, c.scope_id) << c.key;
  }
}

TEST(PermissionTable, HoldsTheBuiltInGrantsAndScopes) {
  const auto table = built_in_table();
  const auto& resolved = table.resolved();
  EXPECT_EQ(resolved.allowed_commands.size(), 134u);
  EXPECT_TRUE(resolved.denied_commands.empty());
  EXPECT_FALSE(resolved.app_command_lookup);
  EXPECT_EQ(resolved.command_scopes.size(), 7u);
  EXPECT_EQ(resolved.global_scopes.size(), 1u);
  EXPECT_TRUE(resolved.global_scopes.contains("fs"));
  EXPECT_EQ(table.command_scope_slots(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(table.cached_scope_count(), 0u);
  std::size_t scoped = 0;
  for (const auto& [key, grants] : resolved.allowed_commands) {
    ASSERT_EQ(grants.size(), 1u) << key;
    if (grants.front().scope_id) {
      ++scoped;
      EXPECT_TRUE(resolved.command_scopes.contains(*grants.front().scope_id)) << key;
    }
  }
  EXPECT_EQ(scoped, 21u);
}

std::vector<std::string> fs_paths(const std::vector<FsScopeEntry>& entries) {
  std::vector<std::string> paths;
  for (const auto& entry : entries) paths.push_back(entry.path ? entry.path->string() : "<none>");
  return paths;
}

TEST(PermissionTable, ReadsTheFileSystemScopesInStoredOrder) {
  const auto table = built_in_table();
  const auto grants = table.find_grants("plugin:fs|exists", "main", "main", Origin::local);
  ASSERT_TRUE(grants.has_value());
  const auto command = table.command_scope_for<FsScopeEntry>(*grants);
  ASSERT_TRUE(command.has_value()) << command.error();
  EXPECT_EQ(fs_paths(command->allow), (std::vector<std::string>{"**"}));
  EXPECT_TRUE(command->deny.empty());

  const auto global = table.global_scope_for<FsScopeEntry>("fs");
  ASSERT_TRUE(global.has_value()) << global.error();
  const auto paths = fs_paths((*global)->allow);
  ASSERT_EQ(paths.size(), 17u);
  EXPECT_EQ(paths[0], "**");
  EXPECT_EQ(paths[6], "**");
  EXPECT_EQ(paths[1], paths[7]);  // "$APPCONFIG" twice
  EXPECT_TRUE((*global)->deny.empty());
}

TEST(PermissionTable, ReadsTheHttpScopeInStoredOrder) {
  const auto table = built_in_table();
  const auto grants = table.find_grants("plugin:http|fetch", "main", "main", Origin::local);
  ASSERT_TRUE(grants.has_value());
  const auto scope = table.command_scope_for<HttpScopeEntry>(*grants);
  ASSERT_TRUE(scope.has_value()) << scope.error();
  ASSERT_EQ(scope->allow.size(), 3u);
  EXPECT_EQ(scope->allow[0].url.text(), build_settings::dev_server_pattern);
  EXPECT_EQ(scope->allow[1].url.text(), build_settings::service_hosts_pattern);
  EXPECT_EQ(scope->allow[2].url.text(), build_settings::second_service_hosts_pattern);

  const auto global = table.global_scope_for<HttpScopeEntry>("http");
  ASSERT_TRUE(global.has_value());
  EXPECT_TRUE((*global)->allow.empty());
  EXPECT_TRUE((*global)->deny.empty());
}

TEST(PermissionTable, ReadsAScopeOnceAndSharesIt) {
  const auto table = built_in_table();
  const auto first = table.typed_command_scope<FsScopeEntry>(5);
  const auto second = table.typed_command_scope<FsScopeEntry>(5);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(table.cached_scope_count(), 1u);
  // The same id read by another service's type is a list of its own.
  EXPECT_FALSE(table.typed_command_scope<HttpScopeEntry>(5).has_value());
  EXPECT_EQ(table.cached_scope_count(), 1u);
}

constexpr ScopeMember bad_url[] = {{"url", ScopeValue::text("https://(a|b).example")}};
constexpr ScopeValue bad_allow[] = {ScopeValue::map(bad_url)};

TEST(PermissionTable, ReportsAScopeThatCannotBeReadAndCachesNothing) {
  ResolvedPermissions resolved;
  CommandGrant grant;
  grant.window_patterns.push_back(*GlobPattern::compile("main"));
  grant.scope_id = 1;
  resolved.allowed_commands.emplace("plugin:http|fetch", std::vector<CommandGrant>{grant});
  resolved.command_scopes.emplace(1, CommandScope{bad_allow, {}});
  resolved.global_scopes.emplace("http", GlobalScope{bad_allow, {}});
  const PermissionTable table(ManifestMap{}, std::move(resolved));

  const auto grants = table.find_grants("plugin:http|fetch", "main", "main", Origin::local);
  ASSERT_TRUE(grants.has_value());
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto scope = table.command_scope_for<HttpScopeEntry>(*grants);
    ASSERT_FALSE(scope.has_value());
    EXPECT_TRUE(scope.error().starts_with("error deserializing scope: unsupported URL pattern")) << scope.error();
  }
  const auto global = table.global_scope_for<HttpScopeEntry>("http");
  ASSERT_FALSE(global.has_value());
  EXPECT_TRUE(global.error().starts_with("error deserializing scope: ")) << global.error();
  EXPECT_EQ(table.cached_scope_count(), 0u);
}

TEST(PermissionTable, AnEmptyTableLetsNothingThrough) {
  const PermissionTable table;
  EXPECT_FALSE(table.find_grants("plugin:window|hide", "main", "main", Origin::local).has_value());
}

}  // namespace
}  // namespace config
