#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/url.hpp"
#include "platform/invocation.hpp"

namespace platform {

// Tests an address against the scope of the call that made the request and
// answers the parsed URL to send; the error is the refusal text.
using HttpUrlCheck = std::function<std::expected<config::Url, std::string>(std::string_view address)>;

// One request as the page asked for it. The URL is the parsed form that
// passed the scope test; the transfer sends exactly its components.
struct HttpRequest {
  std::string method;
  config::Url url;
  Headers headers;              // the page's own, in its order
  std::optional<Bytes> body;    // none: no body
  HttpUrlCheck check_redirect;  // the scope that redirect targets must pass
};

// The product token the service sends when the page names no User-Agent.
inline constexpr std::string_view http_user_agent = "tessaloom-http/1.0";

// Whether a header name is an HTTP token and a value holds no line break or
// NUL, so that neither can add a header line of its own.
bool is_header_name(std::string_view name);
bool is_header_value(std::string_view value);
// Whether a method name is an HTTP token.
bool is_method(std::string_view method);

// Headers the host alone sets, as the fetch standard forbids them to a page:
// the framing and connection headers (Content-Length, Transfer-Encoding,
// Host, Connection, ...), the ones that carry the host's own state (Cookie,
// Origin, Referer, ...), every name that begins with "Proxy-" or "Sec-",
// and a method override naming a forbidden method. Letting the page set
// them would let its body pass for another request on the same connection.
bool is_forbidden_header(std::string_view name, std::string_view value);
// CONNECT, TRACE and TRACK, in any case.
bool is_forbidden_method(std::string_view method);

// The header lines the request is sent with: the page's headers unchanged,
// then "Content-Length: 0" for a POST or PUT without body, the service's
// User-Agent when the page gave none, and `page_origin` as Origin when the
// page gave none. Names compare without regard to case.
Headers outgoing_headers(const HttpRequest& request, std::string_view page_origin);

// Redirect statuses that are followed when the answer names a Location.
bool is_redirect_status(long status);

// The request that follows a redirect answer with `status` to `target`, by
// the rules of fetch: 301 and 302 turn a POST into a GET, 303 turns every
// method but HEAD into a GET; a GET made this way loses the body and the
// headers that describe it; a redirect to another origin drops
// "Authorization".
HttpRequest redirected_request(const HttpRequest& previous, long status, config::Url target);

// Overwrites the request's header values and body with zeros (they may
// hold the session's tokens or the user's password), before the memory is
// given back.
void wipe_secrets(HttpRequest& request);
void wipe_secrets(std::string& text);

// The URL without its fragment, as the page sees it in the answer.
std::string url_without_fragment(const config::Url& url);

}  // namespace platform
