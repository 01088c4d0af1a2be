#include "config/url.hpp"

#include <gtest/gtest.h>

namespace config {
namespace {

TEST(Url, ParsesLikeABrowser) {
  struct Case {
    const char* text;
    const char* href;
    const char* host;
  };
  const Case cases[] = {
      {"https://api.tessaloom.example/me", "https://api.tessaloom.example/me", "api.tessaloom.example"},
      {"HTTPS://API.Tessaloom.EXAMPLE", "https://api.tessaloom.example/", "api.tessaloom.example"},
      {"https://api.tessaloom.example:443/x", "https://api.tessaloom.example/x", "api.tessaloom.example"},
      {"http://localhost:4000/auth/login?x=1#f", "http://localhost:4000/auth/login?x=1#f", "localhost"},
      {"  https://h.example/a\t/b\n ", "https://h.example/a/b", "h.example"},
      {"https:\\\\h.example\\a\\b", "https://h.example/a/b", "h.example"},
      {"https:h.example/x", "https://h.example/x", "h.example"},
      {"https:///h.example/x", "https://h.example/x", "h.example"},
      {"https://h.example/a/./b/../c/%2e%2E/d", "https://h.example/a/d", "h.example"},
      {"https://h.example/a b\"<>", "https://h.example/a%20b%22%3C%3E", "h.example"},
      {"https://user:pa ss@h.example/", "https://user:pa%20ss@h.example/", "h.example"},
      {"https://a@b@h.example/", "https://a%40b@h.example/", "h.example"},
      {"https://h%2Eexample/", "https://h.example/", "h.example"},
      {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1"},
      {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1"},
      {"http://[0:0:0:0:0:0:0:1]:4000/", "http://[::1]:4000/", "[::1]"},
      {"http://[2001:db8::1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", "[2001:db8::1:0:0:1]"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", "[::ffff:c0a8:1]"},
      {"tessaloom://localhost/index.html", "tessaloom://localhost/index.html", "localhost"},
      {"file:///home/u/a%20b", "file:///home/u/a%20b", ""},
      {"file://localhost/etc/x", "file:///etc/x", ""},
      {"file:/x", "file:///x", ""},
      {"file:x", "file:///x", ""},
      {"file:\\x\\y", "file:///x/y", ""},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.text);
    ASSERT_TRUE(url.has_value()) << c.text << ": " << url.error();
    EXPECT_EQ(url->href(), c.href) << c.text;
    EXPECT_EQ(url->host().value_or("<none>"), c.host) << c.text;
  }
}

TEST(Url, KeepsOpaquePathsWithoutAHost) {
  const auto url = Url::parse("data:text/plain,hello");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme(), "data");
  EXPECT_FALSE(url->host().has_value());
  EXPECT_EQ(url->path(), "text/plain,hello");
}

TEST(Url, DropsTheDefaultPortOnly) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> port;
    std::optional<std::uint16_t> effective;
  };
  const Case cases[] = {
      {"https://h.example/", std::nullopt, 443},  {"https://h.example:443/", std::nullopt, 443},
      {"https://h.example:8443/", 8443, 8443},    {"http://h.example:80/", std::nullopt, 80},
      {"http://h.example:0443/", 443, 443},       {"https://h.example:/", std::nullopt, 443},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.text);
    ASSERT_TRUE(url.has_value()) << c.text;
    EXPECT_EQ(url->port(), c.port) << c.text;
    EXPECT_EQ(url->effective_port(), c.effective) << c.text;
  }
}

TEST(Url, RefusesWhatIsNoAbsoluteUrl) {
  for (const char* text : {"", "/relative", "api.example/x", "1http://h/", "https://",
                           "https://h.example:65536/", "https://h.example:4o/", "https://h ex.example/",
                           "https://h\xC3\xA9.example/", "http://256.0.0.1.2/", "http://1.2.3.256/",
                           "http://[::1/", "http://[1:2:3:4:5:6:7:8:9]/", "http://[1::2::3]/", "https://user@/x",
                           "file://host:80/x"}) {
    EXPECT_FALSE(Url::parse(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace config
