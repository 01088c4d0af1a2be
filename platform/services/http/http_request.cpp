/*
 * Holds the rules for requests that a page hands over: which names, values and methods are
 * acceptable, which headers are added for sending, and how a request changes on a redirect. The
 * functions share no state and work only on what they are given. outgoing_headers builds a new
 * list, so its additions never end up in the request that redirected_request copies for the next
 * hop.
 */
#include "platform/services/http/http_request.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "platform/header_names.hpp"

namespace platform {
namespace {

// The cast is needed because isalnum is undefined for a negative char, which a byte above 127 can
// be.
bool is_token_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").contains(c);
}

bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_char); }

// The headers that describe a body; a redirect that drops the body drops them.
constexpr std::array body_headers{"content-encoding", "content-language", "content-location", "content-type",
                                  "content-length"};

constexpr std::array forbidden_names{
    "accept-charset", "accept-encoding", "access-control-request-headers", "access-control-request-method",
    "connection",     "content-length",  "cookie",                         "cookie2",
    "date",           "dnt",             "expect",                         "host",
    "keep-alive",     "origin",          "referer",                        "set-cookie",
    "te",             "trailer",         "transfer-encoding",              "upgrade",
    "via"};

constexpr std::array forbidden_prefixes{"proxy-", "sec-"};

constexpr std::array method_overrides{"x-http-method", "x-http-method-override", "x-method-override"};

// A name equal to the prefix matches too; a shorter one, such as "sec" for "sec-", does not.
bool starts_with_name(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && same_header_name(name.substr(0, prefix.size()), prefix);
}

// Whether a comma-separated list of methods names a forbidden one.
bool names_forbidden_method(std::string_view list) {
  // For "GET, trace" the first round has start 0 and comma 3 and tests "GET"; the second starts at
  // 4, trims " trace" to "trace" and answers true. Without a further comma the search result is
  // clamped to the size, so start becomes size + 1 and the loop ends.
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    std::string_view item = list.substr(start, comma - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (is_forbidden_method(item)) return true;
    start = comma + 1;
  }
  return false;
}

// A change of scheme alone, as from http to https on one host, already makes another origin.
bool same_origin(const config::Url& a, const config::Url& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.effective_port() == b.effective_port();
}

}  // namespace

bool is_header_name(std::string_view name) { return is_token(name); }

bool is_header_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool is_method(std::string_view method) { return is_token(method); }

bool is_forbidden_method(std::string_view method) {
  return same_header_name(method, "CONNECT") || same_header_name(method, "TRACE") ||
         same_header_name(method, "TRACK");
}

bool is_forbidden_header(std::string_view name, std::string_view value) {
  const auto is = [name](std::string_view forbidden) { return same_header_name(name, forbidden); };
  if (std::ranges::any_of(forbidden_names, is)) return true;
  if (std::ranges::any_of(forbidden_prefixes, [name](std::string_view p) { return starts_with_name(name, p); })) {
    return true;
  }
  // The override headers are judged by their value: "X-HTTP-Method-Override: PATCH" passes, "GET,
  // trace" is refused.
  return std::ranges::any_of(method_overrides, is) && names_forbidden_method(value);
}

Headers outgoing_headers(const HttpRequest& request, std::string_view page_origin) {
  Headers headers = request.headers;
  // Compares in upper case only, so it relies on the method having been normalized, and on an
  // empty body being stored as none.
  if ((request.method == "POST" || request.method == "PUT") && !request.body) {
    headers.emplace_back("Content-Length", "0");
  }
  if (!has_header(request.headers, "user-agent")) headers.emplace_back("User-Agent", std::string(http_user_agent));
  if (!has_header(request.headers, "origin")) headers.emplace_back("Origin", std::string(page_origin));
  return headers;
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpRequest redirected_request(const HttpRequest& previous, long status, config::Url target) {
  HttpRequest next = previous;
  // A 302 answer to a POST gives a GET without body, while a PUT stays a PUT with its body. A 303
  // leaves GET and HEAD as they are, headers included. 307 and 308 match neither case, so method
  // and body are repeated.
  const bool to_get = ((status == 301 || status == 302) && previous.method == "POST") ||
                      (status == 303 && previous.method != "HEAD" && previous.method != "GET");
  if (to_get) {
    next.method = "GET";
    next.body.reset();
    std::erase_if(next.headers, [](const auto& header) {
      return std::ranges::any_of(body_headers, [&](std::string_view name) { return same_header_name(header.first, name); });
    });
  }
  // Has to come before `target` is moved from, and applies whether or not the method changed.
  if (!same_origin(previous.url, target)) {
    std::erase_if(next.headers, [](const auto& header) { return same_header_name(header.first, "authorization"); });
  }
  next.url = std::move(target);
  return next;
}

// A plain memset could be optimized away for memory that is not read again. The length stays, so
// the string then holds only NULs.
void wipe_secrets(std::string& text) { ::explicit_bzero(text.data(), text.size()); }

void wipe_secrets(HttpRequest& request) {
  for (auto& [name, value] : request.headers) wipe_secrets(value);
  if (request.body) ::explicit_bzero(request.body->data(), request.body->size());
}

std::string url_without_fragment(const config::Url& url) {
  std::string text = url.href();
  // The extra 1 is the "#": for the fragment "top" four characters go. A fragment that is present
  // but empty still loses its "#".
  if (url.fragment()) text.resize(text.size() - url.fragment()->size() - 1);
  return text;
}

}  // namespace platform
