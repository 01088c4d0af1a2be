// The HTTP service against a loopback server: what it lets out, what it
// gives back, and how it ends requests.

#include "platform/services/http/http_service.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/build_settings.hpp"
#include "config/built_in_permissions.hpp"
#include "platform/services/http/http_exchange.hpp"
#include "platform/services/http/tests/http_test_support.hpp"

namespace platform {
namespace {

using namespace http_testing;
using config::ScopeMember;
using config::ScopeValue;

// The test scope: plain HTTP to 127.0.0.1 and HTTPS to localhost, any port.
constexpr ScopeMember plain_loopback[] = {{"url", ScopeValue::text("http://127.0.0.1:*")}};
constexpr ScopeMember secure_localhost[] = {{"url", ScopeValue::text("https://localhost:*")}};
constexpr ScopeValue test_scope[] = {ScopeValue::map(plain_loopback), ScopeValue::map(secure_localhost)};

// Byte i of the test server's bodies.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  // 251 is a prime below 256, so the pattern does not line up with blocks whose size is a power of
  // two: byte 65536 is 25 and not 0. A lost or swapped block therefore shows up when bodies are
  // compared.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

// An answer that has come, as `call` gives it.
std::variant<Json, std::string> answer_of(const std::optional<Answer>& answer) {
  if (const auto* error = std::get_if<std::string>(&answer->value)) return *error;
  return std::get<Json>(answer->value);
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Packs three bytes into 24 bits and writes them as four digits of 6 bits, with `=` for the digits
// that have no byte behind them. The two bytes of `{}` (0x7B, 0x7D) give `e30=`.
std::string body_base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to `uint8_t` comes before the shift, as a `char` above 127 may be negative and
    // would fill the upper bits with ones.
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += digits[(group >> 18) & 63];
    out += digits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[group & 63] : '=';
  }
  return out;
}

// A success becomes a text too, so a comparison with the expected error fails and shows the value
// that came instead.
std::string error_of(const std::variant<Json, std::string>& answer) {
  const auto* error = std::get_if<std::string>(&answer);
  return error ? *error : "(no error: " + std::get<Json>(answer).dump() + ")";
}

// The reference points into `answer`. When that is a temporary, the result has to be copied or
// used up within the same statement, as `const Json head = value_of(send(...))` does.
const Json& value_of(const std::variant<Json, std::string>& answer) {
  if (const auto* error = std::get_if<std::string>(&answer)) {
    ADD_FAILURE() << "failed: " << *error;
    // Static because a reference to it is returned. After the recorded failure the test goes on
    // with this null value.
    static const Json none;
    return none;
  }
  return std::get<Json>(answer);
}

// `data` is null for a request without body and otherwise a list of byte values. `headers` is a
// list of [name, value] pairs, which keeps their order.
Json client_config(std::string method, std::string url, Json headers = Json::array(), Json data = nullptr) {
  return {{"method", std::move(method)},
          {"url", std::move(url)},
          {"headers", std::move(headers)},
          {"data", std::move(data)}};
}

// What a body read brought: the answer, and the messages of its channel.
struct BodyRead {
  std::variant<Json, std::string> answer;
  std::vector<Bytes> messages;

  // The body's bytes, after checking the chunk framing.
  Bytes body() const {
    Bytes all;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      // The last byte of a message tells its kind: 0 after a chunk's bytes, and a message of the
      // single byte 1 at the end. The body "Hi" comes as {72, 105, 0} and {1}. A read that failed
      // has no end message, so `body()` fits completed reads only; with no messages at all it
      // checks nothing and gives an empty body.
      const bool last = i + 1 == messages.size();
      if (last) {
        EXPECT_EQ(messages[i], Bytes{1}) << "the end message";
        break;
      }
      // More than one byte, because a chunk must carry something besides its closing 0.
      EXPECT_GT(messages[i].size(), 1u) << "message " << i;
      EXPECT_EQ(messages[i].back(), 0) << "message " << i;
      all.insert(all.end(), messages[i].begin(), messages[i].end() - 1);
    }
    return all;
  }
};

// A request goes through three commands: `fetch` checks the configuration and gives a resource id
// without sending anything, `fetch_send` sends it and gives the head, and `fetch_read_body` passes
// the body to a channel under the id found in the head. The helpers below cover one or more of
// these steps. The test server is shared by the tests, while the application and the service are
// made anew by `start`.
class HttpServiceTest : public ::testing::Test {
 protected:
  TestServer& server = TestServer::get();

  void SetUp() override {
    data_folder_ =
        std::filesystem::temp_directory_path() / ("http-service-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The cookie file lies below `XDG_DATA_HOME`, so an emptied folder makes each test begin
    // without cookies.
    std::filesystem::remove_all(data_folder_);
    ::setenv("XDG_DATA_HOME", data_folder_.c_str(), 1);
    // Forgets the requests and connections of earlier tests, which the counts below would
    // otherwise include.
    server.reset();
  }

  void TearDown() override {
    // The service goes first, because its cookie file lies in the folder removed next.
    stop();
    std::filesystem::remove_all(data_folder_);
  }

  // May be called again within a test: the running service is ended first, but the data folder
  // stays, so the new one finds the cookies the old one kept.
  void start(HttpServiceOptions options = no_proxy(),
             config::ResolvedPermissions permissions = http_permissions(test_scope)) {
    stop();
    app_ = std::make_unique<TestApp>(context_with(std::move(permissions)));
    service_ = std::make_unique<HttpService>(std::move(options));
    ASSERT_TRUE(service_->setup(*app_).has_value());
  }

  void stop() {
    // `on_exit` still needs the application, and the service is destroyed before the application
    // it was set up with. Without a service this does nothing to it, so `TearDown` can call `stop`
    // whether or not the test did.
    if (service_) service_->on_exit(*app_);
    service_.reset();
    app_.reset();
  }

  // With empty proxy settings the requests go straight to the test server.
  static HttpServiceOptions no_proxy() { return HttpServiceOptions{.proxies = {}}; }

  // Gives the finished answer. Where a test has to act while a command is still under way, it uses
  // `invoke`, whose slot is filled later.
  std::variant<Json, std::string> run(const std::string& command, Json args) {
    return call(*service_, *app_, command, std::move(args));
  }

  std::variant<Json, std::string> fetch(Json config) { return run("fetch", {{"clientConfig", std::move(config)}}); }

  // fetch, then fetch_send: the head, or the first failure.
  std::variant<Json, std::string> send(Json config) {
    const auto rid = fetch(std::move(config));
    // An error of `fetch` is handed on as it is, so a test sees the refusals of the first step and
    // the failures of the second in the same way.
    if (std::holds_alternative<std::string>(rid)) return rid;
    return run("fetch_send", {{"rid", std::get<Json>(rid)}});
  }

  // Returns before the body has come. The slot gets the answer of the command, and the chunks
  // arrive apart from it as messages of the window under the same channel number.
  AnswerSlot start_read(std::uint64_t rid, std::uint32_t channel) {
    return invoke(*service_, *app_, "fetch_read_body",
                  Json{{"rid", rid}, {"streamChannel", "tessaloom-channel:" + std::to_string(channel)}});
  }

  BodyRead read(std::uint64_t rid) {
    // A fresh number for each read keeps the messages of two bodies apart. Tests that choose a
    // channel themselves, such as 7, 99 or 1000 and up, stay clear of the low numbers handed out
    // here.
    const std::uint32_t channel = next_channel_++;
    auto slot = start_read(rid, channel);
    // If no answer comes, this text is left in place as the error and shows up in the test's
    // comparison.
    BodyRead result{std::string("no answer in time"), {}};
    if (app_->run_until([&] { return slot->has_value(); })) result.answer = answer_of(*slot);
    // Taken over after a failure too, so that a test can look at the part that came before it.
    result.messages = app_->window.messages[channel];
    return result;
  }

  // Sends and reads the whole body.
  Bytes body_of(Json config) {
    const Json head = value_of(send(std::move(config)));
    // The failure has already been recorded by `value_of`; a null head has no id to read.
    if (head.is_null()) return {};
    const BodyRead body = read(head["rid"].get<std::uint64_t>());
    EXPECT_TRUE(std::holds_alternative<Json>(body.answer)) << error_of(body.answer);
    return body.body();
  }

  // Runs what is posted while the page takes one waiting message of the
  // channel after each `pause`, until the read answers; then takes the rest.
  BodyRead take_slowly(
      std::uint32_t channel, const AnswerSlot& reading, std::chrono::milliseconds pause,
      const std::function<void()>& after_each = [] {}) {
    while (!reading->has_value()) {
      app_->window.take(channel);
      app_->run_for(pause);
      after_each();
    }
    // The read can answer while messages still wait in the window, the end message among them, so
    // these are taken as well before the framing is checked.
    while (app_->window.take(channel)) {
    }
    return BodyRead{answer_of(*reading), app_->window.messages[channel]};
  }

  // The body bytes the test server has written for `url` so far.
  std::size_t sent_for(const std::string& url) {
    // The list is copied out first, so that the loop does not run over a part of a temporary.
    const Json requests = server.stats()["requests"];
    for (const auto& request : requests) {
      // The server records paths only, so they are made into full URLs to compare. The first match
      // counts: a test that asks for the same URL twice gets the figure of the first request.
      if (server.plain(request["path"].get<std::string>()) == url) return request.value("sent", std::size_t{0});
    }
    return 0;
  }

  // The test server's /echo answer to the request.
  Json echo(Json config) {
    const Bytes body = body_of(std::move(config));
    // `Json::parse` would throw on an empty text, so a failed request gives null here.
    return body.empty() ? Json() : Json::parse(body);
  }

  // Order and spelling are those the server received, which is what the tests of header order
  // compare.
  std::vector<std::string> header_names(const Json& echo) {
    std::vector<std::string> names;
    for (const auto& pair : echo["headers"]) names.push_back(pair[0]);
    return names;
  }

  // Compares the exact spelling and takes the first match. `nullopt` means that the header was not
  // sent, while an empty text means that it was sent without a value.
  std::optional<std::string> header(const Json& echo, std::string_view name) {
    for (const auto& pair : echo["headers"]) {
      if (pair[0].get<std::string>() == name) return pair[1].get<std::string>();
    }
    return std::nullopt;
  }

  std::filesystem::path data_folder_;
  // Declared before `service_`, so that the service is destroyed first here as well.
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<HttpService> service_;
  std::uint32_t next_channel_ = 1;
};

// The refusal comes from `fetch` itself, before `fetch_send` could open a connection. Query and
// fragment do not affect the decision. For the ftp address the error names the scheme and not the
// scope.
TEST_F(HttpServiceTest, TestsEveryUrlAgainstTheScopeAndSendsNothingForARefusedOne) {
  start();
  const std::string port = std::to_string(server.http);
  struct Case {
    std::string url;
    std::string refusal;  // empty: allowed
  };
  std::vector<Case> cases{
      {server.plain("/echo"), ""},
      {server.plain("/echo?x=1#part"), ""},
      {"http://localhost:" + port + "/echo",
       "url not allowed on the configured scope: http://localhost:" + port + "/echo"},
      {"https://127.0.0.1:" + port + "/echo",
       "url not allowed on the configured scope: https://127.0.0.1:" + port + "/echo"},
      {"http://user@localhost:" + port + "/",
       "url not allowed on the configured scope: http://user@localhost:" + port + "/"},
      {"ftp://127.0.0.1:" + port + "/", "scheme ftp not supported"},
  };
  // The HTTPS case is added only if the test server has an HTTPS port, which needs a build that
  // trusts the test authority.
  if (server.https) cases.push_back({server.secure("/echo"), ""});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    server.reset();
    if (c.refusal.empty()) {
      EXPECT_EQ(echo(client_config("GET", c.url))["method"], "GET");
      EXPECT_EQ(server.stats()["requests"].size(), 1u);
    } else {
      EXPECT_EQ(error_of(fetch(client_config("GET", c.url))), c.refusal);
      // Stronger than having no request: not even a TCP connection was opened.
      EXPECT_EQ(server.connections(), 0);
      EXPECT_EQ(server.stats()["requests"].size(), 0u);
    }
  }
  // `rfind` from position 0 asks whether the text begins this way; what follows the address is
  // left open.
  EXPECT_EQ(error_of(fetch(client_config("GET", "no address"))).rfind("invalid URL no address", 0), 0u);
}

TEST_F(HttpServiceTest, TheShippedAllowListLetsOutOnlyTheDevelopmentServerAndTheServiceHosts) {
  // Everything goes to the test server as a proxy, so a request that got
  // out would show there.
  const std::string proxy = server.plain("");
  // `no_proxy` is empty, so that not even localhost goes around the proxy.
  start({.proxies = {.http = proxy, .https = proxy, .all = "", .no_proxy = ""}}, config::built_in_permissions());
  const std::string first(config::build_settings::service_domain);
  const std::string second(config::build_settings::service_second_domain);

  const Json dev = echo(client_config("GET", "http://localhost:4000/echo"));
  // Nothing has to listen on port 4000: the proxy answers in its place, and `proxied` shows that
  // the request came to it.
  EXPECT_EQ(dev["proxied"], true);
  if (server.https) {
    const Json api = echo(client_config("GET", "https://api." + first + "/echo"));
    // An HTTPS request passes a proxy as a tunnel. `tunnel` holds the host and port the proxy was
    // asked for, here with the default port written out.
    EXPECT_EQ(api["tunnel"], "api." + first + ":443");
    const Json media = echo(client_config("GET", "https://cdn." + second + "/echo"));
    EXPECT_EQ(media["tunnel"], "cdn." + second + ":443");
  }

  // Each differs from an allowed address in one respect: the port, the scheme, an address in place
  // of the name, the domain without a subdomain, or an allowed host that is merely the beginning
  // of a longer one.
  for (const std::string& url : std::vector<std::string>{
           "http://localhost:4001/echo", "https://localhost:4000/echo", "http://127.0.0.1:4000/echo",
           "https://" + first + "/echo", "http://api." + first + "/echo", "https://api." + first + ":8443/echo",
           "https://api." + first + ".evil.example/echo"}) {
    server.reset();
    EXPECT_EQ(error_of(fetch(client_config("GET", url))), "url not allowed on the configured scope: " + url);
    EXPECT_EQ(server.connections(), 0) << url;
    EXPECT_EQ(server.stats()["requests"].size(), 0u) << url;
  }
}

TEST_F(HttpServiceTest, FollowsRedirectsInsideTheScopeOnly) {
  start();
  const std::string port = std::to_string(server.http);
  const auto redirect = [&](std::string_view to, int status) {
    return server.plain("/redirect?status=" + std::to_string(status) + "&to=" + std::string(to));
  };

  // 303 turns the POST into a GET without body; 307 keeps both.
  const Json body = Json::array({'{', '}'});
  // The two characters become the byte values 123 and 125 in the JSON list, the body `{}`.
  const Json head = value_of(send(client_config("POST", redirect(server.plain("/echo"), 303), Json::array(), body)));
  EXPECT_EQ(head["status"], 200);
  // The head names the URL that answered in the end, not the one asked for.
  EXPECT_EQ(head["url"], server.plain("/echo"));
  EXPECT_EQ(Json::parse(read(head["rid"]).body())["method"], "GET");
  // This target is a bare path, so it also has to be resolved against the URL that sent the
  // redirect.
  const Json kept = echo(client_config("POST", redirect("/echo", 307), Json::array(), body));
  EXPECT_EQ(kept["method"], "POST");
  EXPECT_EQ(kept["body"], "e30=");

  // Ten redirects are followed, the eleventh is not.
  EXPECT_EQ(value_of(send(client_config("GET", server.plain("/hops?n=9"))))["url"], server.plain("/echo"));
  // `n=9` makes ten redirects and `n=10` makes eleven. The error names the URL first asked for,
  // not the hop where the count ran out.
  EXPECT_EQ(error_of(send(client_config("GET", server.plain("/hops?n=10")))),
            "too many redirects (more than 10) for url (" + server.plain("/hops?n=10") + ")");

  // A target outside the scope is refused before anything is sent to it.
  server.reset();
  const std::string outside = "http://localhost:" + port + "/echo";
  // The target is the same test server under the name localhost, so a request sent there would be
  // recorded; the single entry checked below is the redirect itself.
  EXPECT_EQ(error_of(send(client_config("GET", redirect(outside, 302)))),
            "url not allowed on the configured scope: " + outside);
  const Json requests = server.stats()["requests"];
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"].get<std::string>().rfind("/redirect?", 0), 0u);

  // A "data:" URL may be fetched directly, but a server may not redirect to one.
  EXPECT_EQ(error_of(send(client_config("GET", redirect("data:,x", 302)))),
            "redirect to a URL that is not http or https: data:,x");
}

TEST_F(HttpServiceTest, AddsItsHeadersAfterThePagesInOrder) {
  start();
  // The empty value is there because curl leaves out a header line that has nothing after its
  // colon; an empty header has to be given to it in another form.
  const Json page_headers = Json::array({{"x-first", "1"}, {"accept", "application/json"}, {"x-empty", ""}});

  const Json get = echo(client_config("GET", server.plain("/echo"), page_headers));
  EXPECT_EQ(header_names(get),
            (std::vector<std::string>{"Host", "x-first", "accept", "x-empty", "User-Agent", "Origin"}));
  EXPECT_EQ(header(get, "x-empty"), "");
  EXPECT_EQ(header(get, "User-Agent"), std::string(http_user_agent));
  EXPECT_EQ(header(get, "Origin"), "tessaloom://localhost");

  const Json post = echo(client_config("POST", server.plain("/echo"), page_headers));
  // The POST without body has `Content-Length: 0` between the page's headers and the host's. The
  // GET above has none.
  EXPECT_EQ(header_names(post), (std::vector<std::string>{"Host", "x-first", "accept", "x-empty", "Content-Length",
                                                          "User-Agent", "Origin"}));
  EXPECT_EQ(header(post, "Content-Length"), "0");
  EXPECT_EQ(post["body"], "");

  const Json own = echo(client_config("PUT", server.plain("/echo"), Json::array({{"user-agent", "page/1"}})));
  // The page's own `user-agent` keeps its spelling and its place at the front, and no second one
  // is added.
  EXPECT_EQ(header_names(own), (std::vector<std::string>{"Host", "user-agent", "Content-Length", "Origin"}));

  // A body goes out whole with its length; curl adds no type or Expect.
  const Bytes big = pattern(1300 * 1024);
  // At 1300 KiB the body is large enough for curl to send `Expect: 100-continue` by default, so
  // its absence below means something.
  const Json with_body = echo(client_config("POST", server.plain("/echo"), Json::array(), Json(big)));
  EXPECT_EQ(header(with_body, "Content-Length"), std::to_string(big.size()));
  EXPECT_EQ(header(with_body, "Content-Type"), std::nullopt);
  EXPECT_EQ(header(with_body, "Expect"), std::nullopt);
  // Base64 writes four digits for each group of three bytes begun: 1331200 bytes make 443734
  // groups and so 1774936 digits.
  EXPECT_EQ(with_body["body"].get<std::string>().size(), (big.size() + 2) / 3 * 4);
}

TEST_F(HttpServiceTest, RefusesHeadersAndMethodsThatOnlyTheHostMaySet) {
  // Through a proxy, a page-set length would end the request early and let
  // its body pass for a second request on the same connection.
  const std::string proxy = server.plain("");
  start({.proxies = {.http = proxy, .https = proxy, .all = "", .no_proxy = ""}}, config::built_in_permissions());
  const std::string url = "http://localhost:4000/echo";
  // A complete request as the body. With a page-set length of 0 the receiver would take these
  // bytes for the next request.
  const std::string smuggled = "GET http://evil.example/ HTTP/1.1\r\nHost: evil.example\r\n\r\n";
  const Json body(Bytes(smuggled.begin(), smuggled.end()));
  const std::string prefix = "invalid args `clientConfig` for command `fetch`: ";
  struct Case {
    std::string method;
    std::string name;
    std::string value;
  };
  // The names come in mixed case, and the error repeats the page's spelling. The two override
  // headers at the end are refused for their value, as the same header with PATCH goes out further
  // down; in the list "get, Connect" one forbidden method is enough, in either case.
  const Case refused[] = {
      {"POST", "Content-Length", "0"},  {"POST", "transfer-encoding", "chunked"}, {"GET", "Host", "evil.example"},
      {"GET", "Connection", "close"},   {"GET", "Keep-Alive", "1"},               {"GET", "Upgrade", "websocket"},
      {"GET", "TE", "trailers"},        {"GET", "Trailer", "x"},                  {"POST", "Expect", "100-continue"},
      {"GET", "Cookie", "a=1"},         {"GET", "Origin", "https://evil.example"}, {"GET", "Referer", "x"},
      {"GET", "Accept-Encoding", "gzip"}, {"GET", "Date", "x"},                  {"GET", "Via", "x"},
      {"GET", "Proxy-Authorization", "Basic eDp5"}, {"GET", "proxy-connection", "keep-alive"},
      {"GET", "Sec-Fetch-Site", "none"}, {"GET", "X-HTTP-Method-Override", "TRACE"},
      {"GET", "x-method-override", "get, Connect"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    server.reset();
    const Json headers = Json::array({{c.name, c.value}});
    // Just the POST cases carry the body.
    EXPECT_EQ(error_of(fetch(client_config(c.method, url, headers, c.method == "POST" ? body : Json()))),
              prefix + "the header \"" + c.name + "\" is set by the host, not by the page");
    EXPECT_EQ(server.stats()["requests"].size(), 0u);
  }
  // "track" in lower case is refused like the others, and the error keeps the spelling given.
  for (const char* method : {"CONNECT", "TRACE", "track"}) {
    EXPECT_EQ(error_of(fetch(client_config(method, url))), prefix + "the method " + std::string(method) +
                                                               " is not allowed");
  }

  // Names that only begin alike, and overrides with a harmless method, go out.
  server.reset();
  const Json allowed = Json::array(
      {{"x-hosted", "1"}, {"content-lengthy", "2"}, {"proxyish", "3"}, {"X-HTTP-Method-Override", "PATCH"}});
  const Json echoed = echo(client_config("POST", url, allowed, body));
  EXPECT_EQ(echoed["body"], Json(body_base64(smuggled)));
  EXPECT_EQ(header(echoed, "Content-Length"), std::to_string(smuggled.size()));
  const Json requests = server.stats()["requests"];
  // One recorded request shows that the body was read as a body and not as a second request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/echo");
}

// The other form of `fetch`: the request's body is the command's raw payload, and the
// configuration travels beside it in a `clientConfig` header. The configuration has no `data`, and
// its method "post" reaches the server as POST.
TEST_F(HttpServiceTest, TakesTheBodyAsRawBytesWithTheConfigurationInAHeader) {
  start();
  const Bytes body{0, 1, 2, 0xFF, '{', '}'};
  const Json config = {{"method", "post"}, {"url", server.plain("/echo")}, {"headers", Json::array({{"x-a", "b"}})}};
  const std::string encoded = [&] {
    std::string out;
    // Letters and digits stay and every other byte becomes `%XX`, so `{` turns into `%7B` and the
    // JSON text fits into a header. The loop takes `unsigned char` because `std::isalnum` must not
    // be given a negative value.
    for (const unsigned char c : config.dump()) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return out;
  }();
  const auto rid = call(*service_, *app_, "fetch", body, {{"clientConfig", encoded}});
  const Json head = value_of(run("fetch_send", {{"rid", value_of(rid)}}));
  const Json answer = Json::parse(read(head["rid"]).body());
  EXPECT_EQ(answer["method"], "POST");
  // The six bytes 00 01 02 FF 7B 7D in base64: the NUL and the byte above 127 arrived unchanged.
  EXPECT_EQ(answer["body"], "AAEC/3t9");
  EXPECT_EQ(header(answer, "x-a"), "b");
}

// 404 and 500 are answers like any other, with head and body, and not errors of the command. The
// second case shows that the status text is the server's own and not looked up from the number.
TEST_F(HttpServiceTest, PassesStatusAndHeadersThrough) {
  start();
  struct Case {
    std::string path;
    int status;
    std::string status_text;
  };
  const Case cases[] = {
      {"/status/200", 200, "OK"},
      {"/status/201?reason=Made%20it", 201, "Made it"},
      {"/status/404", 404, "Not Found"},
      {"/status/500", 500, "Internal Server Error"},
  };
  for (const auto& c : cases) {
    const Json head = value_of(send(client_config("GET", server.plain(c.path))));
    EXPECT_EQ(head["status"], c.status) << c.path;
    EXPECT_EQ(head["statusText"], c.status_text) << c.path;
    EXPECT_EQ(head["url"], server.plain(c.path));
    // Exactly once: the server's header is neither lost nor repeated.
    EXPECT_TRUE(std::ranges::count(head["headers"], Json::array({"x-test", "pass"})) == 1) << head["headers"].dump();
    EXPECT_EQ(text(read(head["rid"]).body()), "status " + std::to_string(c.status)) << c.path;
  }
}

TEST_F(HttpServiceTest, AnswersWithoutBodyHaveNoBodyToRead) {
  start();
  // 204, 304 and any answer to HEAD have no body by the rules of HTTP. The head still has a `rid`,
  // but the id names nothing, so reading it is an error and does not wait.
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/status/204"}, {"GET", "/status/304"}, {"HEAD", "/status/200"}}) {
    const Json head = value_of(send(client_config(method, server.plain(path))));
    const auto rid = head["rid"].get<std::uint64_t>();
    EXPECT_EQ(error_of(read(rid).answer), "resource id " + std::to_string(rid) + " is invalid") << path;
  }
}

TEST_F(HttpServiceTest, StreamsABodyInChunksWholeAndInOrder) {
  start();
  // Six pieces of 70000 bytes, 40 ms apart. More than three messages show that chunks are passed
  // on as they come and not gathered until the end.
  const Json head = value_of(send(client_config("GET", server.plain("/chunks?count=6&size=70000&delay=40"))));
  const BodyRead slow = read(head["rid"]);
  // A successful read answers null; the bytes come through the channel alone.
  EXPECT_EQ(value_of(slow.answer), nullptr);
  EXPECT_GT(slow.messages.size(), 3u);
  EXPECT_EQ(slow.body(), pattern(6 * 70000));

  const Bytes fast = body_of(client_config("GET", server.plain("/bytes?size=" + std::to_string(24 << 20))));
  EXPECT_TRUE(fast == pattern(24 << 20));

  // A body of nothing ends at once.
  EXPECT_TRUE(body_of(client_config("GET", server.plain("/bytes?size=0"))).empty());
}

TEST_F(HttpServiceTest, HoldsNoMoreOfABodyThanTheBacklogWhileThePageTakesSlowly) {
  constexpr std::size_t backlog = 2 << 20;
  constexpr std::size_t size = 32 << 20;
  start({.proxies = {}, .body_backlog = backlog});
  // Messages now stay in the window until the test takes them, like a page that is slow to collect
  // its chunks.
  app_->window.take_at_once = false;
  const std::string url = server.plain("/bytes?size=" + std::to_string(size));
  const Json head = value_of(send(client_config("GET", url)));
  // A second handle on window "main" and channel 7, the one the read below writes to; it is used
  // only to see how many bytes wait there.
  const Channel channel(*app_, "main", 7);
  auto reading = start_read(head["rid"], 7);
  std::size_t most = 0;
  // Notes the highest count seen. `bytes_waiting` gives nothing once the page is gone, and that
  // counts as 0.
  const auto note = [&] { most = std::max(most, channel.bytes_waiting().value_or(0)); };

  // While the page takes nothing, the transfer holds still: the server
  // stops sending long before the end (what it sent fills the host's
  // backlog and the sockets' buffers).
  std::size_t sent = 0;
  for (int look = 0; look < 50; ++look) {
    app_->run_for(100ms);
    note();
    const std::size_t now = sent_for(url);
    // Two looks in a row with the same count mean that the server has stopped. The count must be
    // above 0, or the loop would end before the first byte was sent. It looks for 5 s at most.
    if (now > 0 && now == sent) break;
    sent = now;
  }
  // Three quarters of 32 MiB are 24 MiB, which leaves 22 MiB beyond the backlog for the sockets'
  // buffers.
  EXPECT_LT(sent, size * 3 / 4);
  // The backlog has to fill up before the transfer pauses; a lower figure would mean that it was
  // held back too early.
  EXPECT_GE(most, backlog);

  const BodyRead body = take_slowly(7, reading, 1ms, note);
  EXPECT_EQ(value_of(body.answer), nullptr);
  EXPECT_TRUE(body.body() == pattern(size));
  // The last chunk may be added while the count is still just under the backlog, so the peak can
  // exceed it by at most one chunk.
  EXPECT_LE(most, backlog + http_body_chunk_bytes);
}

TEST_F(HttpServiceTest, DropsABodyWhosePageStopsTakingButNotOneTakenSlowly) {
  start({.proxies = {}, .stall_limit = 500ms, .body_backlog = 1 << 20});
  app_->window.take_at_once = false;
  const std::size_t size = 6 << 20;
  const std::string url = server.plain("/bytes?size=" + std::to_string(size));

  // A chunk every 150 ms: the whole read takes longer than the limit.
  const auto started = std::chrono::steady_clock::now();
  // 150 ms between two chunks is well under the limit of 500 ms, and the time is counted afresh
  // after each chunk taken.
  const BodyRead slow = take_slowly(1, start_read(value_of(send(client_config("GET", url)))["rid"], 1), 150ms);
  EXPECT_EQ(value_of(slow.answer), nullptr);
  EXPECT_TRUE(slow.body() == pattern(size));
  // Without this the first half would prove nothing: the read must outlast the limit for the
  // difference between a slow page and a stopped one to show.
  EXPECT_GT(std::chrono::steady_clock::now() - started, 500ms);

  // Nothing is ever taken from channel 2. The error blames the page, unlike the "no data from" of
  // a silent server.
  auto untaken = start_read(value_of(send(client_config("GET", url)))["rid"], 2);
  ASSERT_TRUE(app_->run_until([&] { return untaken->has_value(); }, 5s));
  EXPECT_EQ(error_of(answer_of(*untaken)), "the page took none of the body of " + url + " for 500 ms");
}

TEST_F(HttpServiceTest, ANewPageDropsTheBytesWaitingForTheOldOneAndCancelsTheirTransfer) {
  constexpr std::size_t backlog = 2 << 20;
  start({.proxies = {}, .body_backlog = backlog});
  app_->window.take_at_once = false;
  const std::string url = server.plain("/bytes?size=" + std::to_string(48 << 20));
  const Json head = value_of(send(client_config("GET", url)));
  const Channel channel(*app_, "main", 7);
  auto reading = start_read(head["rid"], 7);
  // Waits until the backlog is full and the transfer stands still. An empty optional compares as
  // less than any number, so a missing count does not end the wait.
  ASSERT_TRUE(app_->run_until([&] { return channel.bytes_waiting() >= backlog; }));
  const std::size_t messages = app_->window.untaken[7].size();

  // What the application does when the window's page starts loading.
  app_->channel_data().page_gone("main");
  // Nothing, as opposed to 0: this handle belongs to the page that is gone, and a new one for the
  // same window and channel starts at 0, as the last line checks.
  EXPECT_EQ(channel.bytes_waiting(), std::nullopt);
  ASSERT_TRUE(app_->run_until([&] { return reading->has_value(); }));
  EXPECT_EQ(error_of(answer_of(*reading)), "request cancelled");
  // The old page had been told these ids but had not yet collected their bytes; the bytes must be
  // gone and not wait for whoever asks next.
  for (const auto id : app_->window.untaken[7]) EXPECT_EQ(app_->channel_data().take(id, "main"), std::nullopt);
  // The new page, which may reuse the callback id, hears nothing of it.
  EXPECT_EQ(app_->window.untaken[7].size(), messages);
  EXPECT_EQ(Channel(*app_, "main", 7).bytes_waiting(), 0u);
}

// The requests of the page that asked for them end with it: held, waiting
// for the head, or answered with a body it has not read; those on the wire
// close their connections.
TEST_F(HttpServiceTest, ANewPageEndsEveryRequestOfTheOldOneOnTheWire) {
  start();
  const Json held = value_of(fetch(client_config("GET", server.plain("/echo"))));
  const Json silent = value_of(fetch(client_config("GET", server.plain("/silent"))));
  // `invoke` and not `run`, because `/silent` sends no head and this command stays open until the
  // page goes.
  auto sending = invoke(*service_, *app_, "fetch_send", Json{{"rid", silent}});
  // 16 MiB that nobody reads, so the answer is still under way when the page goes.
  const Json unread = value_of(send(client_config("GET", server.plain("/bytes?size=" + std::to_string(16 << 20)))));
  // Two and not three: the held request was never sent, so the server knows only the silent and
  // the unread one.
  ASSERT_TRUE(app_->run_until([&] { return server.stats()["requests"].size() == 2; }));

  app_->channel_data().page_gone("main");
  ASSERT_TRUE(app_->run_until([&] { return sending->has_value(); }));
  EXPECT_EQ(error_of(answer_of(*sending)), "request cancelled");
  EXPECT_EQ(error_of(run("fetch_send", {{"rid", held}})), "resource id " + held.dump() + " is invalid");
  const BodyRead body = read(unread["rid"].get<std::uint64_t>());
  EXPECT_EQ(error_of(body.answer), "resource id " + unread["rid"].dump() + " is invalid");
  // The server notices a closed connection a little later, so this waits for it. There was no
  // reset in between, so the two requests are still on the list.
  EXPECT_TRUE(app_->run_until([&] {
    const Json requests = server.stats()["requests"];
    return std::ranges::all_of(requests, [](const Json& request) { return request.value("closedEarly", false); });
  })) << server.stats().dump();
}

// The open file descriptors of this process, and how many are sockets.
struct Descriptors {
  int open = 0;
  int sockets = 0;
};

Descriptors descriptors() {
  Descriptors count;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // The descriptor with which the folder itself is being read counts too, but in each count
    // alike, so the differences compared later are right.
    ++count.open;
    std::error_code error;
    // An entry may be closed between listing and reading. With the error code `read_symlink` then
    // gives an empty path and does not throw. The links of sockets read `socket:[number]`.
    if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:")) ++count.sockets;
  }
  return count;
}

TEST_F(HttpServiceTest, ABurstOfFetchesKeepsFewConnectionsAndLeavesFilesToTheRest) {
  // The open-files limit of a desktop session.
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit limit = saved;
  // Only the soft limit is lowered, and never above the hard one, so the saved value can be set
  // again at the end.
  limit.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  start();
  std::filesystem::create_directories(data_folder_);
  constexpr int count = 1000;
  // The baseline: the limits at the end apply to what is added to it, not to what the test process
  // holds open anyway.
  const Descriptors before = descriptors();

  std::vector<AnswerSlot> held;
  for (int i = 0; i < count; ++i) {
    held.push_back(invoke(*service_, *app_, "fetch",
                          Json{{"clientConfig", client_config("GET", server.plain("/bytes?size=1024&n=" +
                                                                                   std::to_string(i)))}}));
  }
  // All thousand requests are held before the first is sent, so the service gets them in one
  // burst.
  ASSERT_TRUE(app_->run_until([&] { return std::ranges::all_of(held, [](const auto& s) { return s->has_value(); }); }));
  std::vector<AnswerSlot> heads;
  for (const auto& slot : held) {
    heads.push_back(invoke(*service_, *app_, "fetch_send", Json{{"rid", value_of(answer_of(*slot))}}));
  }

  // Each body is read as soon as its head is in, as the page's fetch does;
  // meanwhile files are written beside the transfers.
  std::vector<AnswerSlot> reads(count);
  Descriptors most = before;
  int files_written = 0;
  int files_failed = 0;
  // A slot is null until its read has been started, so both the slot and its answer are tested.
  const auto all_read = [&] { return std::ranges::all_of(reads, [](const auto& s) { return s && s->has_value(); }); };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!all_read() && std::chrono::steady_clock::now() < deadline) {
    app_->run_for(5ms);
    for (int i = 0; i < count; ++i) {
      if (!reads[i] && heads[i]->has_value()) {
        // Each read has a channel of its own, which lets every body be checked by itself
        // afterwards.
        reads[i] = start_read(value_of(answer_of(*heads[i]))["rid"], 1000 + i);
      }
    }
    const Descriptors now = descriptors();
    most.open = std::max(most.open, now.open);
    most.sockets = std::max(most.sockets, now.sockets);
    std::ofstream file(data_folder_ / "beside.txt");
    // The choice picks the counter to raise. With no descriptor left the file does not open, the
    // write fails, and the round counts as failed.
    ++(file << "written during the burst" ? files_written : files_failed);
  }
  ASSERT_TRUE(all_read()) << "the burst did not end in 30 s";
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(value_of(answer_of(*reads[i])), nullptr);
    const BodyRead body{nullptr, app_->window.messages[1000 + i]};
    EXPECT_TRUE(body.body() == pattern(1024));
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);

  // Without one written file, the absence of failures below would say nothing.
  EXPECT_GT(files_written, 0);
  EXPECT_EQ(files_failed, 0);
  // The figure is the highest of the samples taken every few milliseconds. A connection for each
  // request would come near 1000.
  EXPECT_LE(most.sockets - before.sockets, 32) << "sockets open at once";
  EXPECT_LE(most.open - before.open, 40) << "files open at once";
  // The connections kept for reuse are few.
  EXPECT_LE(descriptors().sockets - before.sockets, 8);
}

TEST_F(HttpServiceTest, CancelEndsARequestAtAnyStage) {
  start();
  // Held: nothing is sent.
  const Json held = value_of(fetch(client_config("GET", server.plain("/echo"))));
  EXPECT_EQ(value_of(run("fetch_cancel", {{"rid", held}})), nullptr);
  EXPECT_EQ(error_of(run("fetch_send", {{"rid", held}})), "resource id " + held.dump() + " is invalid");
  // Fetching and cancelling alone open no connection.
  EXPECT_EQ(server.connections(), 0);

  // Waiting for the head.
  const Json silent = value_of(fetch(client_config("GET", server.plain("/silent"))));
  auto sending = invoke(*service_, *app_, "fetch_send", Json{{"rid", silent}});
  // Gives the request time to go out, so that the cancel meets it while it waits for the head.
  app_->run_for(200ms);
  EXPECT_EQ(value_of(run("fetch_cancel", {{"rid", silent}})), nullptr);
  ASSERT_TRUE(app_->run_until([&] { return sending->has_value(); }));
  EXPECT_EQ(std::get<std::string>((*sending)->value), "request cancelled");

  // Midway through the body.
  const Json head = value_of(send(client_config("GET", server.plain("/stall?bytes=50000"))));
  const auto rid = head["rid"].get<std::uint64_t>();
  auto reading = start_read(rid, 99);
  // The first message shows that the body is under way but, with the server stalling, not
  // complete.
  ASSERT_TRUE(app_->run_until([&] { return !app_->window.messages[99].empty(); }));
  EXPECT_EQ(value_of(run("fetch_cancel", {{"rid", rid}})), nullptr);
  ASSERT_TRUE(app_->run_until([&] { return reading->has_value(); }));
  EXPECT_EQ(std::get<std::string>((*reading)->value), "request cancelled");
  // The end message must not come after a cancel: the page would take the part it has for the
  // whole body.
  for (const auto& message : app_->window.messages[99]) EXPECT_NE(message, Bytes{1});
}

TEST_F(HttpServiceTest, AStalledServerHitsTheStallLimit) {
  start({.proxies = {}, .stall_limit = 1s});
  // No head.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(send(client_config("GET", server.plain("/silent")))),
            "no data from " + server.plain("/silent") + " for 1 s");
  // The error must not come early either: a full second without data has to pass.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);

  // A body that stops midway: the bytes so far arrive, then the error.
  const Json head = value_of(send(client_config("GET", server.plain("/stall?bytes=5000"))));
  const BodyRead body = read(head["rid"]);
  EXPECT_EQ(error_of(body.answer), "no data from " + server.plain("/stall?bytes=5000") + " for 1 s");
  Bytes received;
  // The closing byte is cut off by hand, because `body()` expects an end message and a failed read
  // has none.
  for (const auto& message : body.messages) received.insert(received.end(), message.begin(), message.end() - 1);
  EXPECT_EQ(received, pattern(5000));

  // An answer the page never reads is dropped after the same time.
  const Json unread = value_of(send(client_config("GET", server.plain("/echo"))));
  // Well over twice the limit of 1 s, so the unread answer has surely been dropped by then.
  app_->run_for(2500ms);
  EXPECT_EQ(error_of(read(unread["rid"]).answer), "resource id " + unread["rid"].dump() + " is invalid");
}

TEST_F(HttpServiceTest, AConnectionNotMadeInTimeFails) {
  if (!server.https) GTEST_SKIP() << "the build trusts no test authority";
  // A socket that is listened on but never accepted: the TCP connection
  // completes, the TLS handshake never does.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays 0, so the system picks a free one at `bind`; `getsockname` reads it back for
  // the URL.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string url = "https://localhost:" + std::to_string(ntohs(address.sin_port)) + "/";

  // The limit has to cover the TLS handshake as well, since the TCP connection is made at once by
  // the system and would satisfy a limit on that alone.
  start({.proxies = {}, .connect_timeout = 500ms});
  EXPECT_EQ(error_of(send(client_config("GET", url))),
            "error sending request for url (" + url + "): no connection within 500 ms");
  ::close(listener);
}

TEST_F(HttpServiceTest, KeepsPersistentCookiesForTheNextRun) {
  start();
  // Decoded, the two cookies are `kept=yes; Max-Age=3600` and `session=1`. Just the first has a
  // lifetime, so it alone outlives the run.
  const std::string set = server.plain("/cookie?set=kept%3Dyes%3B%20Max-Age%3D3600&set=session%3D1");
  EXPECT_EQ(header(echo(client_config("GET", set)), "Cookie"), std::nullopt);
  const auto both = header(echo(client_config("GET", server.plain("/echo"))), "Cookie");
  // Both orders are accepted, as the order of the two cookies does not matter here.
  EXPECT_TRUE(both == "kept=yes; session=1" || both == "session=1; kept=yes") << both.value_or("none");
  // Ends the first run; the file is looked at only after the service has finished with it.
  stop();

  const auto jar = data_folder_ / "com.tessaloom-desktop.app" / ".cookies";
  struct stat info {};
  ASSERT_EQ(::stat(jar.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  start();
  // The new service knows the cookie from the file alone, and the session cookie is gone with the
  // old run.
  EXPECT_EQ(header(echo(client_config("GET", server.plain("/echo"))), "Cookie"), "kept=yes");
}

TEST_F(HttpServiceTest, SendsThroughTheProxyOfTheEnvironmentUnlessNoProxyNamesTheHost) {
  const std::string proxy = server.plain("");
  struct Case {
    const char* name;
    HttpProxySettings proxies;
    bool proxied;
  };
  const Case cases[] = {
      {"none", {}, false},
      {"HTTP_PROXY", {.http = proxy, .https = "", .all = "", .no_proxy = ""}, true},
      {"ALL_PROXY", {.http = "", .https = "", .all = proxy, .no_proxy = ""}, true},
      {"HTTPS_PROXY only", {.http = "", .https = proxy, .all = "", .no_proxy = ""}, false},
      {"NO_PROXY", {.http = proxy, .https = "", .all = "", .no_proxy = "example.com,127.0.0.1"}, false},
  };
  for (const auto& c : cases) {
    start({.proxies = c.proxies});
    EXPECT_EQ(echo(client_config("GET", server.plain("/echo")))["proxied"], c.proxied) << c.name;
  }
}

TEST_F(HttpServiceTest, TrustsTheBuiltInRootsOnly) {
  if (!server.https) GTEST_SKIP() << "the build trusts no test authority";
  // The system's store would trust the other server: it is not consulted.
  ::setenv("SSL_CERT_FILE", server.untrusted_certificate.c_str(), 1);
  // Started after the variable is set, so a service that read it at setup would trust the other
  // certificate.
  start();
  EXPECT_EQ(echo(client_config("GET", server.secure("/echo")))["listener"], "https");
  const std::string untrusted = "https://localhost:" + std::to_string(server.untrusted) + "/echo";
  const std::string error = error_of(send(client_config("GET", untrusted)));
  // The host is localhost, so the scope lets the request through and the certificate alone stops
  // it. Just the beginning is compared, as the TLS library words the rest.
  EXPECT_EQ(error.rfind("error sending request for url (" + untrusted + "): SSL certificate problem", 0), 0u) << error;
  ::unsetenv("SSL_CERT_FILE");
}

TEST_F(HttpServiceTest, AnswersADataUrlFromItself) {
  start();
  // `test_scope` names no "data:" URL, yet this one is answered: type and content both come out of
  // the URL, with a status of 200 and no connection.
  const Json head = value_of(send(client_config("GET", "data:text/plain;base64,SGVsbG8=")));
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(head["headers"], Json::parse(R"([["content-type", "text/plain"]])"));
  EXPECT_EQ(text(read(head["rid"]).body()), "Hello");
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpServiceTest, RefusesMalformedArguments) {
  start();
  const std::string url = server.plain("/echo");
  const std::string prefix = "invalid args `clientConfig` for command `fetch`: ";
  struct Case {
    Json args;
    std::string error;
  };
  // Each case has one thing wrong and must get the error for just that. 256 is the first number
  // that does not fit a byte, and the value with a line break is refused before it could become a
  // second header.
  const Case cases[] = {
      {Json::object(), prefix + "missing"},
      {{{"clientConfig", "GET"}}, prefix + "expected an object"},
      {{{"clientConfig", client_config("GET /x HTTP/1.1\r\n", url)}}, prefix + "method must be an HTTP method name"},
      {{{"clientConfig", {{"method", "GET"}}}}, prefix + "url must be a text"},
      {{{"clientConfig", client_config("GET", url, Json::array({{"x-a", "1\r\nx-injected: 1"}}))}},
       prefix + "invalid value of header \"x-a\""},
      {{{"clientConfig", client_config("GET", url, Json::array({{"x a", "1"}}))}},
       prefix + "invalid header name \"x a\""},
      {{{"clientConfig", client_config("GET", url, Json::array({"x-a"}))}},
       prefix + "headers must be a list of [name, value] pairs"},
      {{{"clientConfig", client_config("POST", url, Json::array(), Json::array({1, 256}))}},
       prefix + "data must be a list of byte values or null"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(run("fetch", c.args)), c.error) << c.args.dump();
  // The id has to be a number; the text "1" is not converted.
  EXPECT_EQ(error_of(run("fetch_send", {{"rid", "1"}})),
            "invalid args `rid` for command `fetch_send`: expected a resource id");
  // Here the `rid` has the right form, so the check gets as far as the missing channel.
  EXPECT_EQ(error_of(run("fetch_read_body", {{"rid", 1}})),
            "invalid args `streamChannel` for command `fetch_read_body`: expected a channel");
  EXPECT_EQ(error_of(run("fetch_stream", Json::object())), "Command plugin:http|fetch_stream not found");
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace platform
