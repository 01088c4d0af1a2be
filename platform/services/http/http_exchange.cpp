/*
 * Carries one request and its answer through a curl easy handle. `open` builds the handle and
 * registers static callbacks that find the exchange through their user pointer. curl then feeds
 * head lines to `header_line` and body bytes to `on_body`, which keeps them as chunks until
 * `take_body` collects them. A write that finds `room_` at zero is paused, and `set_body_room` or
 * `discard_body` lets it go on. curl refers to the URL handle, the header list and the request's
 * body during the transfer, so the exchange owns them all.
 */
#include "platform/services/http/http_exchange.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "platform/header_names.hpp"
#include "platform/services/http/http_curl_trust.hpp"

namespace platform {
namespace {

// The result is a view into `text` and must not outlive it. Line ends are cut at the back, so the
// blank line "\r\n" that closes a head becomes empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes an unsigned char because `std::tolower` is undefined for negative values,
  // which a plain char above 127 may be.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The lines curl sends besides its own: the request's headers as given,
// and empty names that switch off curl's defaults the page did not ask for
// ("Name:" removes a header in curl's syntax, "Name;" sends it empty).
curl_slist* header_list(const HttpRequest& request, std::string_view page_origin) {
  curl_slist* list = nullptr;
  const auto add = [&list](const std::string& line) {
    if (curl_slist* longer = curl_slist_append(list, line.c_str())) list = longer;
  };
  auto headers = outgoing_headers(request, page_origin);
  for (const auto& [name, value] : headers) {
    const auto text = trim(value);
    // A value of blanks alone counts as empty: "X-A" with "  " becomes "X-A;", since "X-A:" would
    // remove the header instead of sending it.
    std::string line = text.empty() ? name + ";" : name + ": " + std::string(text);
    add(line);
    // curl_slist_append has copied the line, so this working copy can be wiped; the list's own
    // copy is wiped in the destructor.
    wipe_secrets(line);
  }
  for (auto& [name, value] : headers) wipe_secrets(value);
  for (const char* name : {"Accept", "Expect"}) {
    if (!has_header(request.headers, name)) add(std::string(name) + ":");
  }
  // With a body set through POSTFIELDS, curl would add a form content type of its own.
  if (request.body && !has_header(request.headers, "content-type")) add("Content-Type:");
  return list;
}

// Builds the URL from its parsed parts; the caller owns the handle. Null means that curl had no
// memory or refused a part, or that the URL has no host. After the first failure the remaining
// parts are skipped.
CURLU* url_handle(const config::Url& url) {
  CURLU* handle = curl_url();
  if (!handle) return nullptr;
  bool ok = curl_url_set(handle, CURLUPART_SCHEME, url.scheme().c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            url.host() && curl_url_set(handle, CURLUPART_HOST, url.host()->c_str(), 0) == CURLUE_OK &&
            curl_url_set(handle, CURLUPART_PATH, url.path().c_str(), 0) == CURLUE_OK;
  if (ok && !url.username().empty()) ok = curl_url_set(handle, CURLUPART_USER, url.username().c_str(), 0) == CURLUE_OK;
  if (ok && !url.password().empty()) {
    ok = curl_url_set(handle, CURLUPART_PASSWORD, url.password().c_str(), 0) == CURLUE_OK;
  }
  if (ok && url.port()) {
    ok = curl_url_set(handle, CURLUPART_PORT, std::to_string(*url.port()).c_str(), 0) == CURLUE_OK;
  }
  if (ok && url.query()) ok = curl_url_set(handle, CURLUPART_QUERY, url.query()->c_str(), 0) == CURLUE_OK;
  if (!ok) {
    curl_url_cleanup(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace

HttpExchange::HttpExchange(HttpRequest request)
    : request_(std::move(request)), url_text_(url_without_fragment(request_.url)) {}

HttpExchange::~HttpExchange() {
  // The easy handle goes first, while the URL, header lines and body it points to still exist. The
  // lines are wiped before they are freed, as their memory is out of reach afterwards.
  if (easy_) curl_easy_cleanup(easy_);
  if (url_) curl_url_cleanup(url_);
  for (curl_slist* line = header_list_; line; line = line->next) ::explicit_bzero(line->data, std::strlen(line->data));
  if (header_list_) curl_slist_free_all(header_list_);
  wipe_secrets(request_);
}

std::expected<std::unique_ptr<HttpExchange>, std::string> HttpExchange::open(HttpRequest request,
                                                                             const HttpExchangeSettings& settings) {
  // Owned from the start, so each early return below frees whatever was made so far through the
  // destructor.
  std::unique_ptr<HttpExchange> exchange(new HttpExchange(std::move(request)));
  HttpExchange& x = *exchange;
  const HttpRequest& r = x.request_;
  x.easy_ = curl_easy_init();
  x.url_ = url_handle(r.url);
  x.header_list_ = header_list(r, settings.page_origin);
  if (!x.easy_ || !x.header_list_) return std::unexpected("error building request: out of memory");
  if (!x.url_) return std::unexpected("error building request: curl refused the URL " + x.url_text_);

  x.room_ = settings.read_ahead;
  CURL* e = x.easy_;
  const std::string& proxy = settings.proxies->for_scheme(r.url.scheme());
  bool ok = true;
  // Remembers a failure without stopping: later options are still set, and the single check at the
  // end reports it.
  const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_CURLU, x.url_));
  set(curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, x.header_list_));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, x.error_));
  set(curl_easy_setopt(e, CURLOPT_PRIVATE, &x));
  set(curl_easy_setopt(e, CURLOPT_SHARE, settings.share));
  set(curl_easy_setopt(e, CURLOPT_COOKIEFILE, ""));
  set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count())));
  set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, http_receive_buffer_bytes));
  set(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  ok = ok && set_trust_and_proxy(e, settings.root_certificates, proxy, settings.proxies->no_proxy);

  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpExchange::on_header));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &x));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpExchange::on_body));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &x));
  set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &HttpExchange::on_progress));
  set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &x));
  set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));

  // curl does not copy POSTFIELDS, so it reads straight from the body in `request_`. CUSTOMREQUEST
  // then replaces the POST verb that POSTFIELDS implies, so a PUT with a body goes out as PUT.
  if (r.body) {
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size())));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body->data()));
    set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()));
  } else if (r.method == "GET") {
    set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
  } else if (r.method == "HEAD") {
    set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
  } else {
    set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()));
  }
  if (!ok) return std::unexpected("error building request: curl refused an option");
  return exchange;
}

std::optional<std::string> HttpExchange::location() const {
  const auto header = std::ranges::find(headers_, "location", &std::pair<std::string, std::string>::first);
  if (header == headers_.end()) return std::nullopt;
  // Resolved against the request's URL the way curl resolves redirects; a
  // value that does not resolve is handed on as it is, to fail the scope test.
  std::optional<std::string> target = header->second;
  // Works on a copy because setting a relative URL changes the handle: with the request path /a/b,
  // "c" gives /a/c, while `url_` keeps /a/b.
  if (CURLU* resolved = curl_url_dup(url_)) {
    char* text = nullptr;
    if (curl_url_set(resolved, CURLUPART_URL, header->second.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(resolved, CURLUPART_URL, &text, 0) == CURLUE_OK) {
      target = text;
    }
    curl_free(text);
    curl_url_cleanup(resolved);
  }
  return target;
}

void HttpExchange::discard_body() {
  // Set before resuming, because the write held back arrives inside `resume` and must already be
  // dropped there.
  discard_ = true;
  resume();
}

void HttpExchange::set_body_room(std::size_t bytes) {
  // Replaces the room left rather than adding to it. Zero leaves a held exchange as it is.
  room_ = bytes;
  if (room_ > 0) resume();
}

// Goes on after holding still; curl hands over the write it held back
// before this returns, unless that pauses again.
void HttpExchange::resume() {
  if (!paused_) return;
  // Cleared before the call into curl, which may run `on_body` at once and pause again; clearing
  // it afterwards would lose that pause. The clock restarts so that the time spent holding still
  // does not count as a lack of progress.
  paused_ = false;
  last_progress_ = Clock::now();
  curl_easy_pause(easy_, CURLPAUSE_CONT);
}

std::vector<Bytes> HttpExchange::take_body(bool partial) {
  std::vector<Bytes> taken = std::move(chunks_);
  // A moved-from vector has no promised content, so it is emptied explicitly before new chunks go
  // in.
  chunks_.clear();
  if (partial && !filling_.empty()) taken.push_back(std::exchange(filling_, Bytes()));
  for (auto& chunk : taken) {
    // Reallocates only a chunk that is exactly full; one with spare capacity already has the extra
    // byte.
    if (chunk.capacity() == chunk.size()) chunk.reserve(chunk.size() + 1);
  }
  return taken;
}

std::size_t HttpExchange::body_bytes() const {
  // Leaves out a write that curl holds back during a pause, since those bytes have not been taken
  // in.
  std::size_t total = filling_.size();
  for (const auto& chunk : chunks_) total += chunk.size();
  return total;
}

std::string HttpExchange::describe(CURLcode result, std::chrono::milliseconds connect_timeout) const {
  if (result == CURLE_OPERATION_TIMEDOUT && !head_complete_) {
    return "error sending request for url (" + url_text_ + "): no connection within " +
           std::to_string(connect_timeout.count()) + " ms";
  }
  // curl's error buffer is more specific but may be empty; the general text for the code then
  // stands in.
  const std::string detail = error_[0] ? error_ : curl_easy_strerror(result);
  if (head_complete_) return "error reading the body of " + url_text_ + ": " + detail;
  return "error sending request for url (" + url_text_ + "): " + detail;
}

void HttpExchange::header_line(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    // A new answer: the first, or the final one after an informational 1xx.
    const auto space = line.find(' ');
    // For "HTTP/1.1 404 Not Found" this is "404 Not Found": the first three characters give status
    // 404, and the text from the fifth on is the reason. A line without a space leaves status 0.
    const auto code = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    long status = 0;
    std::from_chars(code.data(), code.data() + std::min<std::size_t>(code.size(), 3), status);
    status_ = status;
    status_text_ = code.size() > 4 ? std::string(trim(code.substr(4))) : std::string();
    // Drops the headers of an informational answer, so that they don't mix with those of the final
    // one.
    headers_.clear();
    head_complete_ = false;
    return;
  }
  if (head_complete_) return;  // trailers
  if (trim(line).empty()) {
    // A 1xx block leaves the head open for the status line that follows; 101 is the exception and
    // counts as final.
    head_complete_ = status_ >= 200 || status_ == 101;
    if (head_complete_) {
      const auto length = std::ranges::find(headers_, "content-length", &std::pair<std::string, std::string>::first);
      std::size_t value = 0;
      if (length != headers_.end() &&
          std::from_chars(length->second.data(), length->second.data() + length->second.size(), value).ec ==
              std::errc{}) {
        // Only sizes the chunk buffers. A length that is missing, unreadable or too large for
        // size_t leaves it unset.
        body_length_ = value;
      }
    }
    return;
  }
  // A line that starts with a blank continues the previous header: "a" followed by " b" becomes "a
  // b".
  if ((line.front() == ' ' || line.front() == '\t') && !headers_.empty()) {
    headers_.back().second += " " + std::string(trim(line));
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  // Splits at the first colon only, so "X: a:b" gives "x" and "a:b". Repeated names stay separate
  // entries.
  headers_.emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
}

std::size_t HttpExchange::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto& x = *static_cast<HttpExchange*>(self);
  x.last_progress_ = Clock::now();
  x.header_line(std::string_view(data, size * count));
  // Any other count would make curl fail the transfer.
  return size * count;
}

std::size_t HttpExchange::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto& x = *static_cast<HttpExchange*>(self);
  const std::size_t n = size * count;
  // Tested before anything is counted or stored, because curl delivers the same bytes again after
  // the pause.
  if (!x.discard_ && x.room_ == 0) {
    x.paused_ = true;
    x.paused_since_ = Clock::now();
    return CURL_WRITEFUNC_PAUSE;
  }
  x.last_progress_ = Clock::now();
  if (x.discard_) return n;
  // Capped so that the unsigned room cannot wrap: with 10000 left, a write of 16384 is taken whole
  // and leaves 0, and the next write pauses.
  x.room_ -= std::min(x.room_, n);
  x.keep_body_bytes(data, n);
  return n;
}

// A full chunk goes aside and a new one begins, sized for the bytes still
// to come when the answer names its length (and a flag byte), else grown
// as the bytes come.
void HttpExchange::keep_body_bytes(const char* data, std::size_t n) {
  // With 1040000 bytes kept, a write of 16384 would pass 1048576, so the chunk is set aside first.
  // A write is never split between chunks.
  if (!filling_.empty() && filling_.size() + n > http_body_chunk_bytes) chunks_.push_back(std::exchange(filling_, {}));
  if (filling_.empty()) {
    // An announced length of 100000 reserves 100001 bytes at the first write. Once the announced
    // length is reached or if none is known, the receive buffer's size is used, which also keeps
    // the subtraction from wrapping.
    const std::size_t left =
        body_length_ && *body_length_ > body_received_ ? *body_length_ - body_received_ : http_receive_buffer_bytes;
    filling_.reserve(std::max(n, std::min(left, http_body_chunk_bytes)) + 1);
  }
  // As bytes, so that the copy is one memcpy rather than a loop converting
  // each char.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  filling_.insert(filling_.end(), bytes, bytes + n);
  body_received_ += n;
}

int HttpExchange::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& x = *static_cast<HttpExchange*>(self);
  // curl calls this even when nothing moves, so only a changed upload count is progress; received
  // bytes are noted in `on_header` and `on_body`.
  if (uploaded != x.uploaded_) {
    x.uploaded_ = uploaded;
    x.last_progress_ = Clock::now();
  }
  // A nonzero value would abort the transfer.
  return 0;
}

}  // namespace platform
