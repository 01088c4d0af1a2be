#include "platform/services/http/http_engine.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <vector>

#include "base/named_thread.hpp"
#include "platform/services/http/http_cookie_jar.hpp"
#include "platform/services/http/http_data_url.hpp"
#include "platform/services/http/http_exchange.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int max_redirects = 10;
// A body chunk that is not full yet goes to the page once it is this old,
// so that a slow body still arrives promptly.
constexpr milliseconds partial_chunk_delay{20};
constexpr milliseconds idle_wait{250};

bool has_no_body(long status, const std::string& method) {
  return method == "HEAD" || status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

std::string seconds_text(milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

struct HttpEngine::Resource {
  enum class Stage { held, sending, ready, reading };

  Stage stage = Stage::held;
  Clock::time_point since = Clock::now();  // when the stage began
  std::optional<HttpRequest> request;      // held
  std::function<bool()> page_present;      // the page that asked is still there
  std::string first_url;                   // as the page asked for it
  std::unique_ptr<HttpExchange> exchange;  // the hop on the wire, then the answer
  bool in_multi = false;
  int redirects = 0;
  std::optional<HttpRequest> next_hop;  // a redirect to follow once this hop ends
  SendDone send_done;
  std::optional<HttpBodySink> sink;
  // The answer's end: set when the transfer ended (an error text when it failed).
  std::optional<std::optional<std::string>> ended;
  std::vector<Bytes> memory_body;  // a body that is not on the wire ("data:" URLs)
  Clock::time_point last_flush = Clock::now();

  ~Resource() {
    if (request) wipe_secrets(*request);
    if (next_hop) wipe_secrets(*next_hop);
  }
};

// Everything the worker thread owns.
struct HttpEngine::Loop {
  const HttpEngineOptions& options;
  CURLM* multi;
  CURLSH* share = nullptr;
  CURL* cookie_handle = nullptr;  // lists and loads the shared cookies
  std::optional<HttpCookieJar> jar;
  std::map<std::uint64_t, Resource> resources;
  HttpExchangeSettings settings;
  std::size_t on_the_wire = 0;          // exchanges in the multi handle
  std::deque<std::uint64_t> waiting;    // sent requests waiting for a place, in order
  std::size_t most_since_trim = 0;      // resources held at once since memory was last handed back

  Loop(const HttpEngineOptions& options, CURLM* multi) : options(options), multi(multi) {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    cookie_handle = curl_easy_init();
    curl_easy_setopt(cookie_handle, CURLOPT_SHARE, share);
    curl_easy_setopt(cookie_handle, CURLOPT_COOKIEFILE, "");
    if (options.cookie_file) {
      jar.emplace(*options.cookie_file);
      for (const auto& line : jar->load()) curl_easy_setopt(cookie_handle, CURLOPT_COOKIELIST, line.c_str());
    }
    settings = {.root_certificates = options.root_certificates,
                .proxies = &options.proxies,
                .share = share,
                .connect_timeout = options.connect_timeout,
                .page_origin = options.page_origin,
                .read_ahead = options.read_ahead};
  }

  ~Loop() {
    for (auto& [id, resource] : resources) fail(resource, "request cancelled");
    for (auto& [id, resource] : resources) detach(resource);
    resources.clear();
    save_cookies();
    curl_easy_cleanup(cookie_handle);
    curl_share_cleanup(share);
  }

  void save_cookies() {
    if (!jar) return;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(cookie_handle, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
    std::vector<std::string> lines;
    for (curl_slist* item = list; item; item = item->next) lines.emplace_back(item->data);
    curl_slist_free_all(list);
    // A failed write keeps the cookies of this run in memory; the next
    // change tries again.
    jar->save(lines);
  }

  void detach(Resource& resource) {
    if (resource.exchange && resource.in_multi) {
      curl_multi_remove_handle(multi, resource.exchange->handle());
      --on_the_wire;
    }
    resource.in_multi = false;
  }

  void erase(std::uint64_t id) {
    const auto it = resources.find(id);
    if (it == resources.end()) return;
    detach(it->second);
    resources.erase(it);
  }

  // Ends whatever waits on the resource with `error`.
  static void fail(Resource& resource, const std::string& error) {
    if (resource.send_done) std::exchange(resource.send_done, nullptr)(std::unexpected(error));
    if (resource.sink) {
      auto sink = std::move(*resource.sink);
      resource.sink.reset();
      sink.end(error);
    }
  }

  bool start_hop(Resource& resource, HttpRequest request, std::string& error) {
    detach(resource);
    resource.exchange.reset();
    auto exchange = HttpExchange::open(std::move(request), settings);
    if (!exchange) {
      error = exchange.error();
      return false;
    }
    resource.exchange = std::move(*exchange);
    if (curl_multi_add_handle(multi, resource.exchange->handle()) != CURLM_OK) {
      error = "error sending request for url (" + resource.first_url + "): curl refused the transfer";
      return false;
    }
    resource.in_multi = true;
    ++on_the_wire;
    return true;
  }

  // Starts the first hop of a sent request; fails it when that cannot be.
  void start_first_hop(std::uint64_t id, Resource& resource) {
    HttpRequest request = std::move(*resource.request);
    resource.request.reset();
    resource.since = Clock::now();
    std::string error;
    if (!start_hop(resource, std::move(request), error)) {
      fail(resource, error);
      erase(id);
    }
  }

  // Gives the places that became free to the requests waiting for one.
  void start_waiting() {
    while (on_the_wire < options.max_transfers && !waiting.empty()) {
      const std::uint64_t id = waiting.front();
      waiting.pop_front();
      const auto it = resources.find(id);
      // Cancelled meanwhile.
      if (it == resources.end() || it->second.stage != Resource::Stage::sending || !it->second.request) continue;
      start_first_hop(id, it->second);
    }
  }

  void send(std::uint64_t id, SendDone done) {
    const auto it = resources.find(id);
    if (it == resources.end() || it->second.stage != Resource::Stage::held) {
      done(std::unexpected("resource id " + std::to_string(id) + " is invalid"));
      return;
    }
    Resource& resource = it->second;
    HttpRequest& request = *resource.request;
    resource.first_url = url_without_fragment(request.url);

    if (request.url.scheme() == "data") {
      auto body = read_data_url(request.url);
      if (!body) {
        resources.erase(it);
        done(std::unexpected(body.error()));
        return;
      }
      HttpResponseHead head{.status = 200,
                            .status_text = "OK",
                            .url = resource.first_url,
                            .headers = {{"content-type", body->media_type}},
                            .body = id};
      if (!body->bytes.empty()) {
        body->bytes.reserve(body->bytes.size() + 1);
        resource.memory_body.push_back(std::move(body->bytes));
      }
      wipe_secrets(request);
      resource.request.reset();
      resource.ended.emplace();
      resource.stage = Resource::Stage::ready;
      resource.since = Clock::now();
      done(std::move(head));
      return;
    }

    resource.stage = Resource::Stage::sending;
    resource.send_done = std::move(done);
    resource.since = Clock::now();
    waiting.push_back(id);
    start_waiting();
  }

  void read_body(std::uint64_t id, HttpBodySink sink) {
    const auto it = resources.find(id);
    if (it == resources.end() || it->second.stage != Resource::Stage::ready) {
      sink.end("resource id " + std::to_string(id) + " is invalid");
      return;
    }
    Resource& resource = it->second;
    resource.stage = Resource::Stage::reading;
    resource.sink = std::move(sink);
    resource.last_flush = Clock::now();
    if (resource.exchange && !make_room(id, resource)) return;
    flush(id, resource, true);
  }

  void cancel(std::uint64_t id) {
    const auto it = resources.find(id);
    if (it == resources.end()) return;
    fail(it->second, "request cancelled");
    erase(id);
  }

  // A hop whose final head has arrived: follow a redirect, or hand the
  // head to the page.
  void on_head(std::uint64_t id, Resource& resource) {
    HttpExchange& exchange = *resource.exchange;
    const long status = exchange.status();
    const auto location = is_redirect_status(status) ? exchange.location() : std::nullopt;
    if (location) {
      if (resource.redirects == max_redirects) {
        fail(resource, "too many redirects (more than " + std::to_string(max_redirects) + ") for url (" +
                           resource.first_url + ")");
        erase(id);
        return;
      }
      auto target = exchange.request().check_redirect(*location);
      if (target && target->scheme() != "http" && target->scheme() != "https") {
        target = std::unexpected("redirect to a URL that is not http or https: " + *location);
      }
      if (!target) {
        fail(resource, target.error());
        erase(id);
        return;
      }
      ++resource.redirects;
      resource.next_hop = redirected_request(exchange.request(), status, std::move(*target));
      exchange.discard_body();
      return;
    }

    HttpResponseHead head{.status = status,
                          .status_text = exchange.status_text(),
                          .url = url_without_fragment(exchange.request().url),
                          .headers = exchange.headers(),
                          .body = id};
    auto done = std::exchange(resource.send_done, nullptr);
    if (has_no_body(status, exchange.request().method)) {
      erase(id);
    } else {
      resource.stage = Resource::Stage::ready;
      resource.since = Clock::now();
    }
    done(std::move(head));
  }

  void on_transfer_end(std::uint64_t id, Resource& resource, CURLcode result) {
    detach(resource);
    save_cookies();
    if (resource.stage == Resource::Stage::sending) {
      if (resource.next_hop && result == CURLE_OK) {
        HttpRequest next = std::move(*resource.next_hop);
        resource.next_hop.reset();
        std::string error;
        if (!start_hop(resource, std::move(next), error)) {
          fail(resource, error);
          erase(id);
        }
        return;
      }
      fail(resource, resource.exchange->describe(result, options.connect_timeout));
      erase(id);
      return;
    }
    resource.ended.emplace();
    if (result != CURLE_OK) *resource.ended = resource.exchange->describe(result, options.connect_timeout);
    if (resource.stage == Resource::Stage::reading) flush(id, resource, true);
  }

  // Hands the body bytes received so far to the reader; ends the read when
  // the transfer has ended and every byte is out.
  void flush(std::uint64_t id, Resource& resource, bool force_partial) {
    const auto now = Clock::now();
    const bool partial = force_partial || resource.ended || now - resource.last_flush >= partial_chunk_delay;
    std::vector<Bytes> chunks = std::move(resource.memory_body);
    resource.memory_body.clear();
    if (resource.exchange) {
      for (auto& chunk : resource.exchange->take_body(partial)) chunks.push_back(std::move(chunk));
    }
    if (!chunks.empty()) resource.last_flush = now;
    for (auto& chunk : chunks) resource.sink->chunk(std::move(chunk));
    if (resource.ended && !(resource.exchange && resource.exchange->has_body_bytes())) {
      auto sink = std::move(*resource.sink);
      const auto error = *resource.ended;
      erase(id);
      sink.end(error);
      return;
    }
    if (resource.exchange) make_room(id, resource);
  }

  // Lets the transfer take in as many body bytes as keep what the host holds
  // of the body within the backlog; cancels it when the reader is gone.
  // Answers whether the read goes on.
  bool make_room(std::uint64_t id, Resource& resource) {
    const auto waiting = resource.sink->waiting();
    if (!waiting) {
      fail(resource, "request cancelled");
      erase(id);
      return false;
    }
    const std::size_t held = *waiting + resource.exchange->body_bytes();
    resource.exchange->set_body_room(held < options.body_backlog ? options.body_backlog - held : 0);
    return true;
  }

  void check_times() {
    const auto now = Clock::now();
    std::vector<std::uint64_t> dropped;
    for (auto& [id, resource] : resources) {
      if (!resource.page_present()) {
        fail(resource, "request cancelled");
        dropped.push_back(id);
        continue;
      }
      using Stage = Resource::Stage;
      const bool waiting_on_page = resource.stage == Stage::held || resource.stage == Stage::ready;
      if (waiting_on_page) {
        if (now - resource.since > options.stall_limit) dropped.push_back(id);
        continue;
      }
      if (resource.ended || !resource.exchange) continue;
      if (resource.exchange->holding()) {
        // A body held still while its reader is behind: the reader has
        // taken nothing since it began to hold.
        if (resource.stage == Stage::reading && now - resource.exchange->holding_since() > options.stall_limit) {
          fail(resource, "the page took none of the body of " + url_without_fragment(resource.exchange->request().url) +
                             " for " + seconds_text(options.stall_limit));
          dropped.push_back(id);
        }
        continue;
      }
      if (now - resource.exchange->last_progress() > options.stall_limit) {
        fail(resource, "no data from " + url_without_fragment(resource.exchange->request().url) + " for " +
                           seconds_text(options.stall_limit));
        dropped.push_back(id);
      }
    }
    for (const auto id : dropped) erase(id);
  }

  // Once a burst is over, hands the memory it took back to the system.
  void trim_after_burst() {
    most_since_trim = std::max(most_since_trim, resources.size());
    if (!resources.empty() || most_since_trim < options.max_transfers) return;
    most_since_trim = 0;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  }

  // One turn of the worker: move bytes, look at heads and ends, hand on
  // body bytes, check the clocks, give free places to waiting requests.
  void turn() {
    int running = 0;
    curl_multi_perform(multi, &running);

    std::vector<std::uint64_t> heads;
    for (auto& [id, resource] : resources) {
      if (resource.stage == Resource::Stage::sending && resource.exchange && resource.exchange->head_complete() &&
          !resource.next_hop) {
        heads.push_back(id);
      }
    }
    for (const auto id : heads) {
      if (const auto it = resources.find(id); it != resources.end()) on_head(id, it->second);
    }

    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto it = std::ranges::find_if(resources, [&](const auto& entry) {
        return entry.second.exchange && entry.second.exchange->handle() == message->easy_handle;
      });
      if (it == resources.end()) continue;
      const CURLcode result = message->data.result;
      on_transfer_end(it->first, it->second, result);
    }

    std::vector<std::uint64_t> reading;
    for (auto& [id, resource] : resources) {
      if (resource.stage == Resource::Stage::reading) reading.push_back(id);
    }
    for (const auto id : reading) {
      if (const auto it = resources.find(id); it != resources.end()) flush(id, it->second, false);
    }
    check_times();
    start_waiting();
    trim_after_burst();
  }

  // How long the worker may sleep before the next turn: not long while a
  // body has bytes to hand on or waits for its reader to take some.
  milliseconds wait_time() const {
    for (const auto& [id, resource] : resources) {
      if (resource.stage == Resource::Stage::reading && resource.exchange &&
          (resource.exchange->has_body_bytes() || resource.exchange->holding())) {
        return partial_chunk_delay;
      }
    }
    return idle_wait;
  }
};

HttpEngine::HttpEngine(HttpEngineOptions options) : options_(std::move(options)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(options_.max_transfers));
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(options_.max_idle_connections));
  thread_ = std::jthread([this] {
    base::enter_named_thread("http");
    run();
  });
}

HttpEngine::~HttpEngine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
}

void HttpEngine::post(std::move_only_function<void(Loop&)> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  curl_multi_wakeup(multi_);
}

std::uint64_t HttpEngine::hold(HttpRequest request, std::function<bool()> page_present) {
  const std::uint64_t id = next_id_++;
  post([id, request = std::move(request), page_present = std::move(page_present)](Loop& loop) mutable {
    Resource& resource = loop.resources[id];
    resource.request = std::move(request);
    resource.page_present = std::move(page_present);
  });
  return id;
}

void HttpEngine::send(std::uint64_t id, SendDone done) {
  post([id, done = std::move(done)](Loop& loop) mutable { loop.send(id, std::move(done)); });
}

void HttpEngine::read_body(std::uint64_t id, HttpBodySink sink) {
  post([id, sink = std::move(sink)](Loop& loop) mutable { loop.read_body(id, std::move(sink)); });
}

void HttpEngine::cancel(std::uint64_t id) {
  post([id](Loop& loop) { loop.cancel(id); });
}

void HttpEngine::wake() { curl_multi_wakeup(multi_); }

void HttpEngine::run() {
  Loop loop(options_, multi_);
  for (;;) {
    std::deque<std::move_only_function<void(Loop&)>> work;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      work.swap(queue_);
    }
    for (auto& item : work) item(loop);
    loop.turn();
    int ready = 0;
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(loop.wait_time().count()), &ready);
  }
}

}  // namespace platform
