#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/service.hpp"
#include "platform/services/http/http_engine.hpp"
#include "platform/services/http/http_proxy.hpp"
#include "platform/services/http/response_bodies.hpp"

namespace platform {

struct HttpServiceOptions {
  HttpProxySettings proxies = HttpProxySettings::from_environment(environment_variable);
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds stall_limit{std::chrono::seconds(60)};
  std::size_t body_backlog = std::size_t{8} << 20;
  // Where other services reach the bodies that the page has not read (the
  // file service writes them into files); none: nowhere.
  std::shared_ptr<ResponseBodies> bodies = nullptr;
};

// The HTTP service, "plugin:http|<command>": the page's way to the network.
// Requests and answers are resources named by numeric ids.
//
//   fetch {clientConfig: {method, url, headers, data}}
//     headers: a list of [name, value] pairs; data: the body as a list of
//     byte values, or null for none. The same call may come with raw bytes:
//     the body is then the request body, and the header "clientConfig" holds
//     the percent-encoded JSON of {method, url, headers}. The members
//     maxRedirections, connectTimeout, proxy and danger are ignored.
//     Answers the request's id. The URL is tested against the call's HTTP
//     scope before anything else, and fails with "url not allowed on the
//     configured scope: " + URL; a "data:" URL is answered from itself.
//   fetch_send {rid}
//     Sends the request and answers {status, statusText, url, headers, rid}
//     once the final head is in: url after redirects, headers as [name,
//     value] pairs with names in lower case, rid the id of the body.
//     statusText is the server's reason phrase (empty over HTTP/2).
//   fetch_read_body {rid, streamChannel}
//     Sends the body on the channel: each message is a chunk of bytes
//     followed by one flag byte 0; a last message of the flag byte 1 alone
//     ends it. Answers null after the last message, or fails with the
//     reason the body stopped. Answers with status 101, 103, 204, 205 or
//     304, and answers to HEAD, have no body to read. The body is received
//     no faster than the page takes the chunks: while `body_backlog` bytes
//     (8 MiB) of it wait on the host, its transfer holds still. When the
//     window's page is gone, the read ends with "request cancelled".
//   A body that the page has not begun to read may instead be written into
//   a file by "plugin:fs|write_file" with the option `responseBody` = rid
//   (see FsService); it is received the same way, into the file.
//   fetch_cancel {rid}
//     Drops the request or answer; a send or read under way fails with
//     "request cancelled". Answers null, also for an id that is gone.
//   Requests and answers belong to the page that made them: once the
//   window's page is gone (a new page starts loading, or the window
//   closed), each is dropped the same way, and those on the wire close
//   their connections.
//
// What is sent: the page's headers unchanged, then "Content-Length: 0" for
// a POST or PUT without body, the service's own User-Agent and the page's
// origin as Origin, the User-Agent only when the page gave none. The
// headers that HTTP itself or the host sets (see is_forbidden_header:
// Content-Length, Host, Connection, Cookie, Origin, "Proxy-" and "Sec-"
// names, ...) and the methods CONNECT, TRACE and TRACK are refused:
// "the header \"<name>\" is set by the host, not by the page". Redirects are
// followed up to 10, and every target must pass the same scope test before
// anything is sent to it. Proxies come from the environment (see
// HttpProxySettings); cookies are kept between runs in ".cookies" in the
// local application-data folder of the application; TLS trusts the built-in
// root certificates only.
//
// Load: at most 16 transfers run at once, one connection each (the engine's
// `max_transfers`); further requests wait their turn. A body of up to 64 KiB
// is received before the page asks for it.
//
// Time limits: a connection not made within `connect_timeout` (30 s) and a
// request that moves no byte either way for `stall_limit` (60 s) fail with
// an error that names the limit. A request that is not sent, or an answer
// whose body is not read, for `stall_limit` is dropped; so is a body whose
// page takes none of the chunks it was sent for that long.
class HttpService final : public Service {
 public:
  explicit HttpService(HttpServiceOptions options = {});
  ~HttpService() override;

  std::string_view name() const override { return "http"; }
  Result<> setup(App& app) override;
  void invoke(App& app, Invocation call) override;
  void on_exit(App& app) override;

 private:
  void fetch(App& app, Invocation call);
  void send(Invocation call);
  void read_body(App& app, Invocation call);
  void cancel(Invocation call);

  HttpServiceOptions options_;
  std::unique_ptr<HttpEngine> engine_;
};

}  // namespace platform
