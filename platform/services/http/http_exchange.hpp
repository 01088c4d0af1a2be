#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/invocation.hpp"
#include "platform/services/http/http_proxy.hpp"
#include "platform/services/http/http_request.hpp"

namespace platform {

// What every exchange of one engine shares.
struct HttpExchangeSettings {
  std::string_view root_certificates;  // PEM bundle
  const HttpProxySettings* proxies = nullptr;
  CURLSH* share = nullptr;  // cookies, name lookups and TLS sessions
  std::chrono::milliseconds connect_timeout{};
  std::string_view page_origin;
  std::size_t read_ahead = 0;  // body bytes taken in before the reader asks
};

// Body bytes are handed on in chunks of at most about this size; a chunk
// takes only the memory its bytes need.
inline constexpr std::size_t http_body_chunk_bytes = std::size_t{1} << 20;
// curl's receive buffer of one transfer.
inline constexpr long http_receive_buffer_bytes = 64L * 1024;

// One request and its answer on the wire: a curl easy handle made from an
// HttpRequest (the URL given to curl as the components of the parsed URL,
// so curl never parses the text again), the answer's head as it arrives and
// the body bytes not yet taken. Used on the engine's thread only.
class HttpExchange {
 public:
  using Clock = std::chrono::steady_clock;

  static std::expected<std::unique_ptr<HttpExchange>, std::string> open(HttpRequest request,
                                                                        const HttpExchangeSettings& settings);
  ~HttpExchange();
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  CURL* handle() const { return easy_; }
  const HttpRequest& request() const { return request_; }

  // The final head (not an informational 1xx one) has arrived.
  bool head_complete() const { return head_complete_; }
  long status() const { return status_; }
  const std::string& status_text() const { return status_text_; }
  const Headers& headers() const { return headers_; }  // names in lower case, in arrival order
  // Where the answer's Location points, resolved against the request's URL;
  // none without a Location.
  std::optional<std::string> location() const;

  // Drops the body bytes instead of keeping them (the body of a redirect
  // answer).
  void discard_body();
  // How many more body bytes may come in (at first the settings'
  // `read_ahead`): once they are used up, the exchange holds still until it
  // gets more room. The write under way is taken whole, so up to one write
  // of curl's buffer size may go past the room.
  void set_body_room(std::size_t bytes);
  bool holding() const { return paused_; }
  // Since when the exchange holds still.
  Clock::time_point holding_since() const { return paused_since_; }

  // Body bytes received and not taken yet: full chunks, then the one being
  // filled when `partial`. Each chunk leaves room for one more byte.
  std::vector<Bytes> take_body(bool partial);
  bool has_body_bytes() const { return !chunks_.empty() || !filling_.empty(); }
  std::size_t body_bytes() const;

  // When a byte last went either way.
  Clock::time_point last_progress() const { return last_progress_; }

  // The failure text for a transfer that ended with `result`.
  std::string describe(CURLcode result, std::chrono::milliseconds connect_timeout) const;

 private:
  explicit HttpExchange(HttpRequest request);

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);

  void header_line(std::string_view line);
  void resume();
  void keep_body_bytes(const char* data, std::size_t n);

  HttpRequest request_;
  std::string url_text_;
  CURL* easy_ = nullptr;
  CURLU* url_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};

  long status_ = 0;
  std::string status_text_;
  Headers headers_;
  bool head_complete_ = false;

  std::optional<std::size_t> body_length_;  // from Content-Length
  std::size_t body_received_ = 0;
  bool discard_ = false;
  std::size_t room_ = 0;
  bool paused_ = false;
  Clock::time_point paused_since_;
  std::vector<Bytes> chunks_;
  Bytes filling_;
  curl_off_t uploaded_ = 0;
  Clock::time_point last_progress_ = Clock::now();
};

}  // namespace platform
