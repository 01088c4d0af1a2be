#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace config {

// An absolute URL, parsed the way a browser parses it: the scheme and a
// special scheme's host in lower case, "\" read as "/" in special schemes,
// "." and ".." path segments resolved, a default port dropped, IPv4 hosts in
// dotted form and IPv6 hosts in their shortest form. The components are
// stored in their serialised (percent-encoded) form, so a URL that passed a
// test can be sent from them without being parsed again.
//
// Hosts with characters outside ASCII are refused rather than converted.
class Url {
 public:
  static std::expected<Url, std::string> parse(std::string_view text);

  const std::string& scheme() const { return scheme_; }  // without ":"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The host as serialised ("[::1]" for IPv6); none for a URL without an
  // authority ("data:...").
  const std::optional<std::string>& host() const { return host_; }
  // The port written in the URL, none when absent or the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  // The port to connect to: the written one, else the scheme's default.
  std::optional<std::uint16_t> effective_port() const;
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }        // without "?"
  const std::optional<std::string>& fragment() const { return fragment_; }  // without "#"

  bool is_special() const;
  std::string href() const;

 private:
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// "%" and two hexadecimal digits become that byte; any other "%" stays.
std::string percent_decode(std::string_view text);

}  // namespace config
