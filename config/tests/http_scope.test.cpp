/*
 * Checks which addresses the HTTP service may fetch, mostly against the scope built into the
 * program. That scope takes the same path as a real lookup: the built-in permissions fill a table,
 * the table gives the grants for a command key, and the grants' scope entries are merged into
 * typed lists. The lists then go to `check_http_url` with an empty second scope, so the outcome
 * rests on the command scope alone.
 */
#include "config/http_scope.hpp"

#include <gtest/gtest.h>

#include "config/build_settings.hpp"
#include "config/built_in_permissions.hpp"
#include "config/permission_table.hpp"

namespace config {
namespace {

// The built-in scope of "plugin:http|fetch", as the HTTP service reads it.
ScopeLists<HttpScopeEntry> fetch_scope() {
  // The manifests can stay empty because the grants and scopes come from the resolved permissions.
  // The lists are returned by value, so they outlive this local table.
  const PermissionTable table(ManifestMap{}, built_in_permissions());
  const auto grants = table.find_grants("plugin:http|fetch", "main", "main", Origin::local);
  return *table.command_scope_for<HttpScopeEntry>(*grants);
}

TEST(HttpScope, AllowsTheDevelopmentServerAndHostsBelowBothDomains) {
  const std::string first(build_settings::service_domain);
  const std::string second(build_settings::service_second_domain);
  struct Case {
    std::string url;
    bool allowed;
  };
  // The wildcard needs a label and a dot before the domain, so the bare domain and "x" joined
  // straight onto it are both refused. An explicit :443 equals the https default, while :8443 does
  // not. In the evil.example rows with "@", "\", "#" or "?", the allowed name appears in the text
  // but is not the host: whatever precedes "@" is user information, and the other three end the
  // host early.
  const Case cases[] = {
      {"https://api." + first + "/me", true},
      {"https://api." + first + "/desktop-app/7/assets?take=100&ignoreOldAssets=false", true},
      {"https://a.b." + first + "/", true},
      {"https://api." + first + ":443/me", true},
      {"https://media." + second + "/x.jpg#t", true},
      {"https://cdn." + second, true},
      {"http://localhost:4000/auth/login", true},
      {"http://LOCALHOST:4000/", true},
      {"https://" + first + "/me", false},
      {"https://" + second + "/", false},
      {"http://api." + first + "/me", false},
      {"https://api." + first + ":8443/me", false},
      {"https://x." + first + ".evil.example/", false},
      {"https://x" + first + "/", false},
      {"https://api." + first + "@evil.example/", false},
      {"https://api." + first + ":443@evil.example/", false},
      {"https://evil.example\\@api." + first + "/", false},
      {"https://evil.example#@api." + first + "/", false},
      {"https://evil.example?@api." + first + "/", false},
      {"http://localhost:4001/", false},
      {"http://localhost/", false},
      {"https://localhost:4000/", false},
      {"http://127.0.0.1:4000/", false},
      {"http://localhost.:4000/", false},
  };
  const auto scope = fetch_scope();
  for (const auto& c : cases) {
    const auto result = check_http_url(c.url, scope, {});
    EXPECT_EQ(result.has_value(), c.allowed) << c.url;
    // `EXPECT_EQ` does not stop the test, so the error is read only when there is one; a wrongly
    // allowed address is already reported above.
    if (!c.allowed && !result) {
      EXPECT_EQ(result.error(), "url not allowed on the configured scope: " + c.url);
    }
  }
}

TEST(HttpScope, AllowsTheServiceBaseUrlOfTheBuild) {
  // Ties two build settings together: a service base URL outside the built-in scope would make
  // this fail.
  EXPECT_TRUE(check_http_url(std::string(build_settings::api_url) + "/auth/refresh", fetch_scope(), {}).has_value());
}

TEST(HttpScope, GivesBackTheAddressToSend) {
  const std::string first(build_settings::service_domain);
  // The result is the normalised address: scheme and host in lower case, "/a/.." folded away and
  // the default port dropped from the text, though `effective_port` still gives 443.
  const auto url = check_http_url("HTTPS://Api." + first + ":443/a/../me?x=1", fetch_scope(), {});
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "https://api." + first + "/me?x=1");
  EXPECT_EQ(url->effective_port(), 443);
}

TEST(HttpScope, TreatsOtherSchemesByTheirKind) {
  const auto scope = fetch_scope();
  // A data address is accepted and keeps its scheme. The schemes in the loop are refused with a
  // message about the scheme, not about the scope.
  const auto data = check_http_url("data:text/plain,hello", scope, {});
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->scheme(), "data");
  for (const char* url : {"ftp://api.tessaloom.example/x", "file:///etc/passwd", "javascript:alert(1)"}) {
    const auto result = check_http_url(url, scope, {});
    ASSERT_FALSE(result.has_value()) << url;
    EXPECT_TRUE(result.error().starts_with("scheme ")) << result.error();
    EXPECT_TRUE(result.error().ends_with(" not supported")) << result.error();
  }
  // A relative reference has no scheme or host to test, so it is refused too.
  EXPECT_FALSE(check_http_url("/relative", scope, {}).has_value());
}

TEST(HttpScope, DenyWinsOverAllow) {
  ScopeLists<HttpScopeEntry> scope;
  scope.allow.push_back(*HttpScopeEntry::read(nlohmann::json{{"url", "https://*.example"}}));
  scope.deny.push_back(*HttpScopeEntry::read(nlohmann::json{{"url", "https://admin.example"}}));
  EXPECT_TRUE(check_http_url("https://api.example/", scope, {}).has_value());
  EXPECT_FALSE(check_http_url("https://admin.example/x", scope, {}).has_value());
}

TEST(HttpScope, RefusesEntriesOfTheWrongShape) {
  // In turn: a bare text instead of an object, an object without "url", a "url" that is not text,
  // and a text that does not read as a pattern.
  for (const auto& bad : {nlohmann::json("https://*.example"), nlohmann::json{{"path", "**"}},
                          nlohmann::json{{"url", 4}}, nlohmann::json{{"url", "https://:x.example"}}}) {
    EXPECT_FALSE(HttpScopeEntry::read(bad).has_value()) << bad.dump();
  }
}

}  // namespace
}  // namespace config
