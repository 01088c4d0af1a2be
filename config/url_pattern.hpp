#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "config/url.hpp"

namespace config {

// A URL pattern read from a constructor string, such as "https://*.example"
// or "http://localhost:4000": a subset of the URL Pattern standard.
//
// The subset: an absolute pattern "protocol://hostname[:port][/path][?search]
// [#hash]" whose only special character is "*", which matches any run of
// characters (dots included) within its component. Named groups, regular
// expressions, groups in braces, modifiers, escapes, user names and
// passwords, IPv6 hosts and relative patterns are outside the subset and
// refused when the pattern is read.
//
// As in the standard, a hostname without a port matches only the scheme's
// default port; an absent or empty search or hash, and an absent, empty or
// "/" pathname, match anything, and so do user name and password.
class UrlPattern {
 public:
  static std::expected<UrlPattern, std::string> parse(std::string_view text);

  bool matches(const Url& url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string protocol_;
  std::string hostname_;
  std::string port_;
  std::string pathname_;
  std::string search_;
  std::string hash_;
};

// Whether `text` matches `pattern`, in which "*" matches any run of
// characters and every other character only itself.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace config
