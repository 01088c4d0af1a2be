#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/invocation.hpp"
#include "platform/services/http/http_proxy.hpp"
#include "platform/services/http/http_request.hpp"

namespace platform {

class HttpCookieJar;
class HttpExchange;

struct HttpEngineOptions {
  std::string_view root_certificates;
  HttpProxySettings proxies;
  // Where cookies are kept between runs; none keeps them for the run only.
  std::optional<std::filesystem::path> cookie_file;
  std::string page_origin;
  // A connection (with its TLS handshake or proxy tunnel) not made within
  // this time fails the request.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // A request that moves no byte either way for this long fails; a request
  // or answer the page leaves alone for this long is dropped, and so is a
  // body whose reader takes none of the bytes it was given for this long.
  std::chrono::milliseconds stall_limit{std::chrono::seconds(60)};
  // The bytes of one body that the host holds at most: those the reader has
  // not taken yet and those received but not handed on. The transfer holds
  // still while this many wait, and goes on as the reader takes them. One
  // write of curl's (512 KiB) may go past it.
  std::size_t body_backlog = std::size_t{8} << 20;
  // Transfers on the wire at once, each with at most one connection; the
  // requests sent beyond them wait their turn, in order. An answer whose
  // body the page has not asked for keeps its place only while its body
  // is larger than `read_ahead`: a body that fits is received whole and its
  // connection is free again.
  std::size_t max_transfers = 16;
  std::size_t read_ahead = std::size_t{64} << 10;
  // Connections kept open for reuse once their transfer is done.
  std::size_t max_idle_connections = 8;
};

// The head of a final answer and the id of its body.
struct HttpResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects, without fragment
  Headers headers;  // names in lower case, in arrival order
  std::uint64_t body = 0;
};

// Where the bytes of a body go. `chunk` gets each chunk in order (with room
// for one more byte at its end); then `end` once: none when the body is
// whole, else why it stopped. `waiting` tells how many bytes given to
// `chunk` the reader has not taken yet, or none when the reader is gone (the
// transfer is then cancelled). All are called on the engine's thread.
struct HttpBodySink {
  std::move_only_function<void(Bytes chunk)> chunk;
  std::move_only_function<void(std::optional<std::string> error)> end;
  std::move_only_function<std::optional<std::size_t>()> waiting;
};

// Sends requests and keeps their answers, all on one worker thread that
// runs every transfer through curl: held requests, answers whose body waits
// for the page, bodies being read. A body is read no faster than its reader
// takes it (see `body_backlog`). At most `max_transfers` run at once; once
// a burst is over, the memory it took is handed back to the system. Every resource has an id; each is freed
// when its body is read, when it is cancelled, when it fails, when its
// reader or its page is gone, or when the page leaves it alone for the stall
// limit. The
// calls below only queue work and return at once; their callbacks run on
// the worker thread.
class HttpEngine {
 public:
  using SendDone = std::move_only_function<void(std::expected<HttpResponseHead, std::string>)>;

  explicit HttpEngine(HttpEngineOptions options);
  ~HttpEngine();  // cancels whatever runs, keeps the cookies, ends the thread
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  // Keeps `request` until it is sent; answers its id. Once `page_present`
  // answers false (the page that asked is gone), the request or its answer
  // is dropped as if cancelled, and its transfer ends on the wire.
  std::uint64_t hold(HttpRequest request, std::function<bool()> page_present);
  // Sends the held request `id`, following redirects; `done` gets the final
  // head. Answers with status 101, 103, 204, 205 or 304, and answers to
  // HEAD, have no body to read: their body id is freed at once.
  void send(std::uint64_t id, SendDone done);
  // Streams the body `id` into `sink`.
  void read_body(std::uint64_t id, HttpBodySink sink);
  // Drops the request or answer `id`; a send or read under way ends with
  // the error "request cancelled".
  void cancel(std::uint64_t id);
  // Looks at the bodies being read now rather than at the next turn: a
  // reader has taken bytes, so a transfer held still for it may go on.
  void wake();

 private:
  struct Resource;
  struct Loop;

  void post(std::move_only_function<void(Loop&)> work);
  void run();

  HttpEngineOptions options_;
  std::atomic<std::uint64_t> next_id_{1};
  std::mutex mutex_;
  std::deque<std::move_only_function<void(Loop&)>> queue_;
  bool stopping_ = false;
  CURLM* multi_ = nullptr;  // the worker's; woken from other threads
  std::jthread thread_;
};

}  // namespace platform
