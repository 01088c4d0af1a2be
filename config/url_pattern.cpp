/*
 * Compiles a small wildcard subset of URL patterns and tests parsed URLs against it.
 * UrlPattern::parse splits the text into the same components that Url holds and normalises them
 * the same way, since matches compares them one by one and case-sensitively. Syntax beyond "*" is
 * refused with an error, so a pattern is not silently read differently from how it was meant.
 * wildcard_match does the comparison, and all six components must match.
 */
#include "config/url_pattern.hpp"

#include <algorithm>
#include <charconv>

namespace config {
namespace {

std::unexpected<std::string> outside_subset(std::string_view text, std::string_view why) {
  return std::unexpected("unsupported URL pattern \"" + std::string(text) + "\": " + std::string(why));
}

// Returns an empty text for other protocols, including ones with a wildcard such as "http*".
std::string_view default_port(std::string_view protocol) {
  if (protocol == "http" || protocol == "ws") return "80";
  if (protocol == "https" || protocol == "wss") return "443";
  if (protocol == "ftp") return "21";
  return {};
}

char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool all_of(std::string_view text, std::string_view allowed_extra) {
  return std::ranges::all_of(text, [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           allowed_extra.find(c) != std::string_view::npos;
  });
}

// Characters that a path, search or hash pattern may hold: those that a
// parsed URL keeps as they are, less the standard's special characters.
bool plain_component(std::string_view text) { return all_of(text, "-._~!$&'*,;=/?@%[]|^"); }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), to_lower);
  return out;
}

}  // namespace

// Lets "*" stand for a run of characters, empty or not, with "/" and "." included. Only the last
// "*" is remembered: on a mismatch it takes in one more character and matching resumes after it.
// For "a*c" and "abcc", the first "c" leaves text over, so the star grows to "bc" and the last "c"
// matches.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so that a "*" in the text cannot use up the pattern's
    // wildcard as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::expected<UrlPattern, std::string> UrlPattern::parse(std::string_view text) {
  UrlPattern pattern;
  pattern.text_ = std::string(text);

  const auto separator = text.find("://");
  if (separator == std::string_view::npos || separator == 0) {
    return outside_subset(text, "a pattern must start with a protocol and \"://\"");
  }
  const auto protocol = text.substr(0, separator);
  if (!all_of(protocol, "+-.*")) return outside_subset(text, "invalid protocol");
  // Url keeps scheme and host in lower case, so an upper-case letter left here could not match.
  pattern.protocol_ = lowered(protocol);

  std::string_view rest = text.substr(separator + 3);
  const auto authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  const auto authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);
  if (authority.find('@') != std::string_view::npos) return outside_subset(text, "user names and passwords");
  // Refused before the search for ":", which would otherwise take a colon inside the address for
  // the start of the port.
  if (authority.starts_with('[')) return outside_subset(text, "IPv6 hosts");

  const auto colon = authority.find(':');
  const auto hostname = authority.substr(0, colon);
  if (hostname.empty() || !all_of(hostname, "-.*")) return outside_subset(text, "invalid hostname");
  pattern.hostname_ = lowered(hostname);
  if (colon != std::string_view::npos) {
    const auto port = authority.substr(colon + 1);
    if (port != "*" && !port.empty()) {
      unsigned value = 0;
      const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (error != std::errc{} || end != port.data() + port.size() || value > 65535) {
        return outside_subset(text, "invalid port");
      }
      // Written back from the number so that leading zeros go: "08080" becomes "8080", the form
      // matches produces.
      pattern.port_ = std::to_string(value);
    } else {
      pattern.port_ = port;
    }
    if (pattern.port_ == default_port(pattern.protocol_)) pattern.port_.clear();
  }

  const auto hash_start = rest.find('#');
  const auto hash = hash_start == std::string_view::npos ? std::string_view() : rest.substr(hash_start + 1);
  rest = rest.substr(0, hash_start);
  const auto search_start = rest.find('?');
  const auto search = search_start == std::string_view::npos ? std::string_view() : rest.substr(search_start + 1);
  const auto pathname = rest.substr(0, search_start);
  for (const auto component : {pathname, search, hash}) {
    if (!plain_component(component)) {
      return outside_subset(text, "only \"*\" may stand for other characters in path, search and hash");
    }
  }
  pattern.pathname_ = pathname.empty() || pathname == "/" ? "*" : std::string(pathname);
  pattern.search_ = search.empty() ? "*" : std::string(search);
  pattern.hash_ = hash.empty() ? "*" : std::string(hash);
  return pattern;
}

bool UrlPattern::matches(const Url& url) const {
  // URLs without an authority, such as "data:", match no pattern, not even one with host "*". The
  // empty host of a file URL is present and can match "*".
  if (!url.host()) return false;
  // A missing port is compared as empty text, which both an empty port pattern and "*" accept. A
  // missing query or fragment is handled alike.
  const std::string port = url.port() ? std::to_string(*url.port()) : std::string();
  return wildcard_match(protocol_, url.scheme()) && wildcard_match(hostname_, *url.host()) &&
         wildcard_match(port_, port) && wildcard_match(pathname_, url.path()) &&
         wildcard_match(search_, url.query().value_or("")) && wildcard_match(hash_, url.fragment().value_or(""));
}

}  // namespace config
