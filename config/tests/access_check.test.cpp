/*
 * Checks which commands a window may call, how a page's address is classed as local or remote, and
 * how refusals are worded. The tables start from an empty manifest map and take either the
 * built-in permissions or a hand-made set, so a change to the built-in grants can change the
 * results expected here.
 */
#include "config/access_check.hpp"

#include <gtest/gtest.h>

#include "config/built_in_permissions.hpp"

namespace config {
namespace {

TEST(AccessCheck, LetsThroughOnlyWhatTheTableGrants) {
  struct Case {
    const char* key;
    const char* window;
    Origin origin;
    const char* refusal;  // null: passes
  };
  const Case cases[] = {
      {"plugin:window|hide", "main", Origin::local, nullptr},
      {"plugin:window|hide", "main", Origin::remote, "Command plugin:window|hide not allowed by ACL"},
      {"plugin:window|hide", "other", Origin::local, "Command plugin:window|hide not allowed by ACL"},
      {"plugin:window|show", "main", Origin::local, "Command plugin:window|show not allowed by ACL"},
      {"plugin:os|arch", "main", Origin::local, "Command plugin:os|arch not allowed by ACL"},
      {"plugin:nothing", "main", Origin::local, "Command plugin:nothing not allowed by ACL"},
      // The application's own commands and the channel fetch pass untested.
      {"get_entry", "main", Origin::local, nullptr},
      {"get_entry", "main", Origin::remote, nullptr},
      {"no_such_command", "other", Origin::remote, nullptr},
      {"plugin:__channel|take", "other", Origin::remote, nullptr},
  };
  const PermissionTable table(ManifestMap{}, built_in_permissions());
  for (const auto& c : cases) {
    const auto result = check_command_access(table, c.key, c.window, c.origin);
    if (c.refusal == nullptr) {
      // The message is built only when the expectation fails, so error() is not called on a result
      // that holds a value.
      EXPECT_TRUE(result.has_value()) << c.key << ": " << result.error();
    } else {
      // ASSERT leaves the test at once; going on would call error() on a result that has none.
      ASSERT_FALSE(result.has_value()) << c.key;
      EXPECT_EQ(result.error(), c.refusal);
    }
  }
}

TEST(AccessCheck, HandsTheGrantsOnForTheScopes) {
  const PermissionTable table(ManifestMap{}, built_in_permissions());
  const auto grants = check_command_access(table, "plugin:fs|mkdir", "main", Origin::local);
  ASSERT_TRUE(grants.has_value());
  ASSERT_EQ(grants->size(), 1u);
  EXPECT_EQ(grants->front().scope_id, 6u);
  // A command that passes untested still gives a value: an empty list of grants, not an error.
  EXPECT_TRUE(check_command_access(table, "greet", "main", Origin::local)->empty());
}

TEST(AccessCheck, AppCommandsAreTestedWhenTheTableAsksForIt) {
  ResolvedPermissions resolved;
  // The set grants nothing. With this flag on, "greet", which passes untested under the built-in
  // permissions, is looked up and refused.
  resolved.app_command_lookup = true;
  const PermissionTable table(ManifestMap{}, std::move(resolved));
  const auto result = check_command_access(table, "greet", "main", Origin::local);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Command greet not allowed by ACL");
}

TEST(AccessCheck, ClassifiesThePagesOrigin) {
  struct Case {
    const char* page;
    Origin origin;
  };
  const Case cases[] = {
      {"tessaloom://localhost/index.html", Origin::local},
      {"tessaloom://localhost/", Origin::local},
      {"tessaloom://ipc.localhost/x", Origin::local},
      // Another port is another origin, where the bridge script is not placed.
      {"tessaloom://localhost:9/settings", Origin::remote},
      {"tessaloom://localhost:0/", Origin::remote},
      {"tessaloom://ipc.localhost:9/x", Origin::remote},
      {"tessaloom://evil.example/", Origin::remote},
      {"tessaloom://localhost.evil.example/", Origin::remote},
      {"https://localhost/", Origin::remote},
      {"http://ipc.localhost/x", Origin::remote},
      {"http://localhost:4000/", Origin::remote},
      {"about:blank", Origin::remote},
      {"", Origin::remote},
  };
  constexpr std::string_view served[] = {"ipc"};
  for (const auto& c : cases) {
    EXPECT_EQ(classify_origin(c.page, "tessaloom://localhost", served), c.origin) << c.page;
  }
}

TEST(AccessCheck, WritesTheRefusalTexts) {
  EXPECT_EQ(command_not_found("plugin:window|fly"), "Command plugin:window|fly not found");
  EXPECT_EQ(invalid_args_message("path", "exists", "unsafe"), "invalid args `path` for command `exists`: unsafe");
}

}  // namespace
}  // namespace config
