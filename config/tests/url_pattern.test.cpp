#include "config/url_pattern.hpp"

#include <gtest/gtest.h>

namespace config {
namespace {

bool pattern_matches(const char* pattern, const char* url) {
  const auto compiled = UrlPattern::parse(pattern);
  EXPECT_TRUE(compiled.has_value()) << pattern << ": " << compiled.error();
  const auto parsed = Url::parse(url);
  EXPECT_TRUE(parsed.has_value()) << url;
  return compiled && parsed && compiled->matches(*parsed);
}

TEST(UrlPattern, MatchesTheComponentsItNames) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://*.tessaloom.example", "https://api.tessaloom.example/me?x=1#y", true},
      {"https://*.tessaloom.example", "https://a.b.tessaloom.example/", true},
      {"https://*.tessaloom.example", "https://API.Tessaloom.Example/", true},
      {"https://*.tessaloom.example", "https://api.tessaloom.example:443/", true},
      {"https://*.tessaloom.example", "https://tessaloom.example/", false},
      {"https://*.tessaloom.example", "http://api.tessaloom.example/", false},
      {"https://*.tessaloom.example", "https://api.tessaloom.example:8443/", false},
      {"https://*.tessaloom.example", "https://api.tessaloom.example.evil.example/", false},
      {"https://*.tessaloom.example", "https://eviltessaloom.example/", false},
      {"https://*.tessaloom.example", "https://user:pw@api.tessaloom.example/", true},
      {"https://*.tessaloom.example", "https://api.tessaloom.example@evil.example/", false},
      {"https://*.tessaloom.example", "https://evil.example\\@api.tessaloom.example/", false},
      {"https://*.tessaloom.example", "https://evil.example#@api.tessaloom.example/", false},
      {"https://*.tessaloom.example", "https://evil.example?.tessaloom.example/", false},
      {"http://localhost:4000", "http://localhost:4000/auth/login", true},
      {"http://localhost:4000", "http://localhost:4001/", false},
      {"http://localhost:4000", "http://localhost/", false},
      {"http://localhost:4000", "https://localhost:4000/", false},
      {"http://localhost:4000", "http://127.0.0.1:4000/", false},
      {"http://localhost:*", "http://localhost:1234/", true},
      {"https://h.example:443", "https://h.example/", true},
      {"https://h.example/api/*", "https://h.example/api/v1/x", true},
      {"https://h.example/api/*", "https://h.example/other", false},
      {"https://h.example/a?q=*", "https://h.example/a?q=1", true},
      {"https://h.example/a?q=*", "https://h.example/a?r=1", false},
      {"*://h.example", "wss://h.example/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(pattern_matches(c.pattern, c.url), c.matches) << c.pattern << " ~ " << c.url;
}

TEST(UrlPattern, RefusesPatternsOutsideTheSubset) {
  for (const char* text : {"*.example.com", "/path/*", "https://:sub.example", "https://(a|b).example",
                           "https://{a,b}.example", "https://user@h.example", "https://[::1]", "https://h.example/:id",
                           "https://h.example/a+", "https://h.example:port", "https://h.example\\x", "://h.example",
                           "https://", "https://h_x.example"}) {
    EXPECT_FALSE(UrlPattern::parse(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace config
