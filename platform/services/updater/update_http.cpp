/*
 * Runs one GET with libcurl on the calling thread and answers either the final head or an error
 * text. A Transfer on the stack of run_update_get is shared by the curl callbacks: on_header
 * builds the head, on_body hands on the head and then the pieces, and on_progress checks the stop
 * flag and the time limits. A callback that ends the transfer for a stated reason leaves it in
 * Transfer::error, which is read before curl's own result because curl reports only a general
 * failure.
 */
#include "platform/services/updater/update_http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>

#include "platform/services/http/http_curl_trust.hpp"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long max_redirects = 10;

// Whole seconds are written as such: 60000 ms gives "60 s", while 1500 ms stays "1500 ms".
std::string duration_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // curl passes header lines with their line ending, so the back is also trimmed of CR and LF.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// What the curl callbacks share with the caller.
struct Transfer {
  // Refers to the by-value parameter of run_update_get, which outlives the transfer.
  UpdateHttpGet& get;
  UpdateHttpHead head;
  bool head_given = false;
  std::optional<std::string> error;  // a callback's, which ended the transfer
  Clock::time_point started = Clock::now();
  Clock::time_point last_byte = started;
  // The window of the speed floor under way, and the bytes received in it.
  Clock::time_point window_start = started;
  std::uint64_t window_bytes = 0;

  std::string stalled() const { return "no data from " + get.url + " for " + duration_text(get.stall_limit); }
  std::string too_long() const {
    return "the answer from " + get.url + " took longer than " + duration_text(*get.time_limit);
  }
  std::string too_slow() const {
    return "less than " + std::to_string(get.speed_floor->bytes_per_second) + " bytes/s from " + get.url + " for " +
           duration_text(get.speed_floor->window);
  }

  // Header bytes count as well as body bytes, so a redirect's answer also resets the stall clock.
  void received(std::size_t bytes) {
    last_byte = Clock::now();
    window_bytes += bytes;
  }

  // The error of a limit the transfer has passed by now, if any.
  std::optional<std::string> past_a_limit() {
    const auto now = Clock::now();
    // The stall is tested first, so a transfer past several limits at once reports the missing
    // data.
    if (now - last_byte > get.stall_limit) return stalled();
    if (get.time_limit && now - started > *get.time_limit) return too_long();
    if (get.speed_floor && now - window_start >= get.speed_floor->window) {
      const auto& floor = *get.speed_floor;
      // Both sides are in bytes times milliseconds per second, which avoids a rounding division.
      // At 1024 bytes/s over 60000 ms the right side is 61440000, so 61440 bytes just pass and
      // 61439 fail.
      if (window_bytes * 1000 < floor.bytes_per_second * static_cast<std::uint64_t>(floor.window.count())) {
        return too_slow();
      }
      // The next window starts at this check, not at the nominal end of the last one, so bytes are
      // never counted in two windows.
      window_start = now;
      window_bytes = 0;
    }
    return std::nullopt;
  }

  // Hands the head on once; false when the caller ends the transfer.
  bool give_head() {
    if (head_given) return true;
    // Set before the call, so that the caller's function runs at most once even when it answers an
    // error.
    head_given = true;
    if (get.head) error = get.head(head);
    return !error;
  }

  void header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      // A new answer: a redirect's, an informational one or the final one.
      const auto space = line.find(' ');
      // "HTTP/1.1 200 OK" gives "200". Without a space the code is empty and the status stays 0.
      const auto code = space == std::string_view::npos ? std::string_view() : line.substr(space + 1, 3);
      // Dropping what was collected keeps a redirect's headers out of the final head.
      head = {};
      std::from_chars(code.data(), code.data() + code.size(), head.status);
      return;
    }
    const auto colon = line.find(':');
    // The blank line that ends a head has no colon and is skipped here.
    if (colon == std::string_view::npos) return;
    std::string name(trim(line.substr(0, colon)));
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The split is at the first colon, so a value with colons of its own stays whole.
    head.headers.emplace_back(std::move(name), std::string(trim(line.substr(colon + 1))));
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    transfer.received(size * count);
    transfer.header_line(std::string_view(data, size * count));
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    transfer.received(size * count);
    // Answering fewer bytes than were given makes curl end the transfer. The error is already set
    // by then, so the caller's text is what gets reported.
    if (!transfer.give_head()) return 0;
    if (transfer.get.piece) {
      transfer.error = transfer.get.piece({reinterpret_cast<const std::uint8_t*>(data), size * count});
      if (transfer.error) return 0;
    }
    return size * count;
  }

  // Called about once a second at least, also while nothing arrives.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(self);
    // No error is set here: an abort without one is how run_update_get recognises the stop.
    if (transfer.get.stop && transfer.get.stop->load()) return 1;
    if (auto passed = transfer.past_a_limit()) {
      transfer.error = std::move(passed);
      return 1;
    }
    return 0;
  }
};

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

}  // namespace

// The first header of that name decides. The whole value must be a number that fits: "123" gives
// 123, while an empty value, "12a" or an overflow gives none.
std::optional<std::uint64_t> UpdateHttpHead::content_length() const {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return length;
  }
  return std::nullopt;
}

std::expected<UpdateHttpHead, std::string> run_update_get(const UpdateHttpSettings& settings, UpdateHttpGet get) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected("error building request: out of memory");
  // The clocks start here, before curl connects, so the limits include the connection.
  Transfer transfer{.get = get, .head = {}, .head_given = false, .error = std::nullopt};

  const std::string accept = "Accept: " + get.accept;
  const std::string user_agent = "User-Agent: " + std::string(updater_user_agent);
  curl_slist* lines = curl_slist_append(nullptr, accept.c_str());
  if (lines) lines = curl_slist_append(lines, user_agent.c_str());
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(lines, curl_slist_free_all);
  if (!header_list) return std::unexpected("error building request: out of memory");

  // Starts empty so that a failure for which curl wrote no text can be told apart below. It must
  // live until the transfer is over.
  char error_text[CURL_ERROR_SIZE] = {};
  // The proxy is picked once, by the scheme of the URL as given, not by that of a redirect.
  const std::string_view scheme = std::string_view(get.url).substr(0, get.url.find(':'));
  const std::string& proxy = settings.proxies.for_scheme(scheme);
  const char* protocols = get.https_only ? "https" : "http,https";

  CURL* e = easy.get();
  bool ok = true;
  // One refused option keeps ok false whatever follows, so a single test after the last option is
  // enough.
  const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_URL, get.url.c_str()));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols));
  set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols));
  set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, max_redirects));
  set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
  set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, header_list.get()));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text));
  set(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(get.stall_limit.count())));
  ok = ok && set_trust_and_proxy(e, settings.root_certificates, proxy, settings.proxies.no_proxy);
  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer));
  set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress));
  set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer));
  set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
  if (!ok) return std::unexpected("error building request: curl refused an option");

  const CURLcode result = curl_easy_perform(e);
  // Must come before the tests of the result: a callback's refusal also shows up there as a write
  // error or an abort.
  if (transfer.error) return std::unexpected(std::move(*transfer.error));
  if (result == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(std::string(update_stopped));
  if (result == CURLE_OPERATION_TIMEDOUT) return std::unexpected(transfer.stalled());  // no connection in time
  if (result != CURLE_OK) {
    return std::unexpected("error sending request for url (" + get.url +
                           "): " + (error_text[0] ? error_text : curl_easy_strerror(result)));
  }
  // An answer without a body never reaches on_body, so its head is handed on here; otherwise this
  // does nothing. The status is not judged, so the caller has to look at it.
  if (!transfer.give_head()) return std::unexpected(std::move(*transfer.error));
  return std::move(transfer.head);
}

}  // namespace platform
