/*
 * Answers a page's HTTP commands by checking their arguments and handing the work to an
 * HttpEngine. A fetch is parsed by client_config, tested by the closure from url_check and held in
 * the engine under an id; the other commands name their request or body by such an id. The parsing
 * helpers return either a value or an error text, which the command methods turn into a rejection.
 * The engine lives from setup to on_exit, and its pointer is lent to the shared ResponseBodies
 * meanwhile, so it must be withdrawn there before the engine is destroyed.
 */
#include "platform/services/http/http_service.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "config/access_check.hpp"
#include "config/http_scope.hpp"
#include "config/known_folders.hpp"
#include "platform/app.hpp"
#include "platform/backend.hpp"
#include "platform/channel.hpp"
#include "platform/services/call_grants.hpp"
#include "platform/services/http/http_root_certificates.hpp"

namespace platform {
namespace {

template <typename T>
using Parsed = std::expected<T, std::string>;

// fetch writes these methods in upper case, whatever case they came in.
constexpr std::array normalized_methods{"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"};

// Only the listed methods change: "post" becomes "POST", but "patch" stays "patch", since method
// names are otherwise case-sensitive.
std::string normalize_method(std::string method) {
  for (const std::string_view name : normalized_methods) {
    if (std::ranges::equal(method, name,
                           [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })) {
      return std::string(name);
    }
  }
  return method;
}

// Answers null when the call came with raw bytes, when its JSON is not an object, or when the
// member is absent. The pointer leads into `call.body`, so it is valid only while that stays in
// place.
const Json* argument(const Invocation& call, std::string_view name) {
  const Json* args = std::get_if<Json>(&call.body);
  if (!args || !args->is_object()) return nullptr;
  const auto it = args->find(name);
  return it == args->end() ? nullptr : &*it;
}

// JSON integers may be stored signed or unsigned, so both forms are tested. The sign is checked
// before the cast, which would otherwise turn -1 into the largest value. A number stored as
// floating point, such as 3.0, is refused.
bool is_whole_number(const Json& value, std::uint64_t max) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= max;
  return value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
         static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max;
}

Parsed<std::uint64_t> resource_id(const Invocation& call) {
  const Json* rid = argument(call, "rid");
  if (!rid || !is_whole_number(*rid, UINT64_MAX)) {
    return std::unexpected(config::invalid_args_message("rid", call.command, "expected a resource id"));
  }
  return rid->get<std::uint64_t>();
}

Parsed<Headers> header_pairs(const Json& value) {
  if (!value.is_array()) return std::unexpected("headers must be a list of [name, value] pairs");
  Headers headers;
  for (const auto& pair : value) {
    // The array and size tests come first because the indexing after them needs exactly two
    // elements.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return std::unexpected("headers must be a list of [name, value] pairs");
    }
    const auto& name = pair[0].get_ref<const std::string&>();
    const auto& text = pair[1].get_ref<const std::string&>();
    if (!is_header_name(name)) return std::unexpected("invalid header name \"" + name + "\"");
    if (!is_header_value(text)) return std::unexpected("invalid value of header \"" + name + "\"");
    // One refused pair fails the whole request, so the page learns of it instead of having the
    // header silently left out.
    if (is_forbidden_header(name, text)) {
      return std::unexpected("the header \"" + name + "\" is set by the host, not by the page");
    }
    headers.emplace_back(name, text);
  }
  return headers;
}

Parsed<Bytes> body_bytes(const Json& data) {
  if (!data.is_array()) return std::unexpected("data must be a list of byte values or null");
  Bytes bytes;
  bytes.reserve(data.size());
  for (const auto& value : data) {
    // The range test makes the narrowing below lossless: 255 is kept, while 256, -1 and 1.5 fail
    // the whole list.
    if (!is_whole_number(value, 255)) {
      return std::unexpected("data must be a list of byte values or null");
    }
    bytes.push_back(static_cast<std::uint8_t>(value.get<std::uint64_t>()));
  }
  return bytes;
}

// What the page asked for, before the scope test.
struct ClientConfig {
  std::string method;
  std::string url;
  Headers headers;
  std::optional<Bytes> body;
};

// Reads the configuration for both forms of the call; `raw_body` is set only when the call itself
// carried bytes. Stops at the first bad member and returns a bare reason, to which client_config
// adds the argument and command names.
Parsed<ClientConfig> read_client_config(const Json& config, std::optional<Bytes> raw_body) {
  if (!config.is_object()) return std::unexpected("expected an object");
  const auto method = config.find("method");
  const auto url = config.find("url");
  if (method == config.end() || !method->is_string() || !is_method(method->get_ref<const std::string&>())) {
    return std::unexpected("method must be an HTTP method name");
  }
  // Tested after the token check, so the name quoted in the error holds no spaces or control
  // characters.
  if (is_forbidden_method(method->get_ref<const std::string&>())) {
    return std::unexpected("the method " + method->get<std::string>() + " is not allowed");
  }
  if (url == config.end() || !url->is_string()) return std::unexpected("url must be a text");
  ClientConfig result{.method = normalize_method(method->get<std::string>()),
                      .url = url->get<std::string>(),
                      .headers = {},
                      .body = {}};
  if (const auto headers = config.find("headers"); headers != config.end() && !headers->is_null()) {
    auto pairs = header_pairs(*headers);
    if (!pairs) return std::unexpected(pairs.error());
    result.headers = std::move(*pairs);
  }
  // Raw bytes win: a "data" member beside them is not even looked at.
  if (raw_body) {
    result.body = std::move(raw_body);
  } else if (const auto data = config.find("data"); data != config.end() && !data->is_null()) {
    auto bytes = body_bytes(*data);
    if (!bytes) return std::unexpected(bytes.error());
    result.body = std::move(*bytes);
  }
  // An empty body becomes none, whether it came as raw bytes or as an empty list. outgoing_headers
  // depends on this to add "Content-Length: 0" to a POST or PUT.
  if (result.body && result.body->empty()) result.body.reset();
  return result;
}

// Takes the call by reference because it moves a raw body out of it. Afterwards `call.body` must
// not be read, but the command, headers and responder are still good.
Parsed<ClientConfig> client_config(Invocation& call) {
  const auto invalid = [&](const std::string& why) {
    return std::unexpected(config::invalid_args_message("clientConfig", call.command, why));
  };
  Parsed<ClientConfig> parsed;
  if (Bytes* raw = std::get_if<Bytes>(&call.body)) {
    const std::string* header = call.header("clientConfig");
    if (!header) return invalid("missing the header clientConfig");
    // With exceptions switched off, malformed text gives a discarded value, which the next line
    // turns into a rejection.
    const Json config = Json::parse(config::percent_decode(*header), nullptr, false);
    if (config.is_discarded()) return invalid("the header clientConfig is not JSON");
    parsed = read_client_config(config, std::move(*raw));
  } else if (const Json* config = argument(call, "clientConfig")) {
    parsed = read_client_config(*config, std::nullopt);
  } else {
    return invalid("missing");
  }
  if (!parsed) return invalid(parsed.error());
  return parsed;
}

// The HTTP scope that the call's grants give "plugin:http|fetch".
Parsed<HttpUrlCheck> url_check(const App& app, const Invocation& call) {
  const auto& table = app.context().permissions;
  auto command = table.command_scope_for<config::HttpScopeEntry>(call_grants(app, call, "http"));
  if (!command) return std::unexpected(command.error());
  auto global = table.global_scope_for<config::HttpScopeEntry>("http");
  if (!global) return std::unexpected(global.error());
  // The closure carries both scopes with it, since it is kept in the request and tests redirect
  // targets after this call has been answered.
  return [command = std::move(*command), global = std::move(*global)](std::string_view address) {
    return config::check_http_url(address, command, *global);
  };
}

Json head_json(const HttpResponseHead& head) {
  // Starts as an array so that an answer without headers gives [] and not null. Pairs, unlike an
  // object, also keep repeated names.
  Json headers = Json::array();
  for (const auto& [name, value] : head.headers) headers.push_back({name, value});
  return {{"status", head.status},
          {"statusText", head.status_text},
          {"url", head.url},
          {"headers", std::move(headers)},
          {"rid", head.body}};
}

}  // namespace

HttpService::HttpService(HttpServiceOptions options) : options_(std::move(options)) {}

// Covers the case that on_exit never ran. This body runs before the members are destroyed, so
// ResponseBodies lets go of the engine while it still exists; detaching twice does no harm.
HttpService::~HttpService() {
  if (options_.bodies) options_.bodies->attach(nullptr);
}

Result<> HttpService::setup(App& app) {
  HttpEngineOptions engine{.root_certificates = http_root_certificates(),
                           .proxies = options_.proxies,
                           .cookie_file = std::nullopt,
                           .page_origin = std::string(page_origin),
                           .connect_timeout = options_.connect_timeout,
                           .stall_limit = options_.stall_limit,
                           .body_backlog = options_.body_backlog};
  // Without a local data folder the cookies last for the run only.
  if (const auto folder = config::KnownFolders::from_environment().local_data) {
    engine.cookie_file = *folder / app.context().config.identifier / ".cookies";
  }
  engine_ = std::make_unique<HttpEngine>(std::move(engine));
  // Lent only once the engine is built, so other services never reach a half-made one.
  if (options_.bodies) options_.bodies->attach(engine_.get());
  return {};
}

void HttpService::on_exit(App&) {
  // Must precede the reset: another service could otherwise call into a destroyed engine through
  // the shared pointer.
  if (options_.bodies) options_.bodies->attach(nullptr);
  engine_.reset();
}

void HttpService::invoke(App& app, Invocation call) {
  // True before setup and after on_exit; the command methods rely on this test and use the engine
  // without their own.
  if (!engine_) {
    call.responder.reject("the HTTP service is not running");
  } else if (call.command == "fetch") {
    fetch(app, std::move(call));
  } else if (call.command == "fetch_send") {
    send(std::move(call));
  } else if (call.command == "fetch_read_body") {
    read_body(app, std::move(call));
  } else if (call.command == "fetch_cancel") {
    cancel(std::move(call));
  } else {
    call.responder.reject(config::command_not_found("plugin:http|" + call.command));
  }
}

// Nothing reaches the engine until the arguments and the scope test have passed. The answer is
// just an id; the request waits there for fetch_send.
void HttpService::fetch(App& app, Invocation call) {
  auto request = client_config(call);
  if (!request) return call.responder.reject(request.error());
  auto check = url_check(app, call);
  if (!check) return call.responder.reject(check.error());
  auto url = (*check)(request->url);
  if (!url) return call.responder.reject(url.error());
  // The checked URL goes in, not the page's text, and the closure that passed it moves along for
  // the redirects. The page's presence ties the request to the page now loaded in the calling
  // window.
  const std::uint64_t id = engine_->hold(HttpRequest{.method = std::move(request->method),
                                                     .url = std::move(*url),
                                                     .headers = std::move(request->headers),
                                                     .body = std::move(request->body),
                                                     .check_redirect = std::move(*check)},
                                         app.channel_data().presence_of_current_page(call.window_label));
  call.responder.resolve(id);
}

void HttpService::send(Invocation call) {
  const auto rid = resource_id(call);
  if (!rid) return call.responder.reject(rid.error());
  // The responder moves into the callback, so the page is answered when the engine reports a head
  // or an error, not when this method returns. The lambda is mutable because answering may change
  // the responder.
  engine_->send(*rid, [responder = std::move(call.responder)](auto head) mutable {
    if (head) {
      responder.resolve(head_json(*head));
    } else {
      responder.reject(std::move(head.error()));
    }
  });
}

// Both arguments are checked while `call` still owns the responder; once `end` has taken it, only
// that callback can answer the page.
void HttpService::read_body(App& app, Invocation call) {
  const auto rid = resource_id(call);
  if (!rid) return call.responder.reject(rid.error());
  const Json* channel_argument = argument(call, "streamChannel");
  auto channel = channel_argument ? Channel::from_argument(app, call, *channel_argument) : std::nullopt;
  if (!channel) {
    return call.responder.reject(config::invalid_args_message("streamChannel", call.command, "expected a channel"));
  }
  // Each chunk comes with room for its flag byte.
  auto chunk = [channel = *channel](Bytes bytes) {
    // The bytes 72, 105 go out as 72, 105, 0, so the receiver tells data from the end by the last
    // byte.
    bytes.push_back(0);
    channel.send_bytes(std::move(bytes));
  };
  auto end = [channel = *channel, responder = std::move(call.responder)](std::optional<std::string> error) mutable {
    // On failure no end mark is sent, so a body cut short cannot pass for a complete one.
    if (error) return responder.reject(std::move(*error));
    // The end mark goes out before the call is resolved, which keeps it the last message of the
    // stream.
    channel.send_bytes(Bytes{1});
    responder.resolve(nullptr);
  };
  // Lets the engine see how much the page has yet to take, so that it can hold the transfer back.
  auto waiting = [channel = *channel] { return channel.bytes_waiting(); };
  engine_->read_body(*rid,
                     HttpBodySink{.chunk = std::move(chunk), .end = std::move(end), .waiting = std::move(waiting)});
}

void HttpService::cancel(Invocation call) {
  const auto rid = resource_id(call);
  if (!rid) return call.responder.reject(rid.error());
  // Settles only this call; a send or read under way is failed through the callback it gave the
  // engine.
  engine_->cancel(*rid);
  call.responder.resolve(nullptr);
}

}  // namespace platform
