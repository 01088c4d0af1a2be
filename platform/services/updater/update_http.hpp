#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/invocation.hpp"
#include "platform/services/http/http_proxy.hpp"

namespace platform {

// How the updater reaches the update service.
struct UpdateHttpSettings {
  std::string_view root_certificates;  // PEM bundle; the only roots trusted
  HttpProxySettings proxies;
};

// The head of the final answer (after redirects).
struct UpdateHttpHead {
  long status = 0;
  Headers headers;  // names in lower case, in arrival order

  // The Content-Length header as a number; none when missing or not one.
  std::optional<std::uint64_t> content_length() const;
};

// The least a transfer must receive: `bytes_per_second` on average over
// each `window`, counted from its start.
struct UpdateSpeedFloor {
  std::uint64_t bytes_per_second = 1024;
  std::chrono::milliseconds window{std::chrono::seconds(60)};
};

// One GET of the updater. `head` gets the final head before the first body
// piece (or at the end when there is none), `piece` each body piece as it
// arrives; either may answer an error text, which ends the transfer with
// that error.
struct UpdateHttpGet {
  std::string url;
  std::string accept;               // the Accept header
  bool https_only = true;           // refuse plain HTTP, also on redirects
  const std::atomic<bool>* stop{};  // once true, the transfer ends soon with an error
  // A transfer that receives no byte for this long fails, the connection
  // included: "no data from <url> for 60 s".
  std::chrono::milliseconds stall_limit{std::chrono::seconds(60)};
  // The longest the whole transfer may take, the connection included
  // (none: no limit): "the answer from <url> took longer than 120 s".
  std::optional<std::chrono::milliseconds> time_limit{};
  // A transfer under this floor fails (none: no floor): "less than 1024
  // bytes/s from <url> for 60 s".
  std::optional<UpdateSpeedFloor> speed_floor{};
  std::function<std::optional<std::string>(const UpdateHttpHead&)> head;
  std::function<std::optional<std::string>(std::span<const std::uint8_t>)> piece;
};

// Runs the GET on the calling thread, following up to 10 redirects, with
// the updater's own User-Agent, within the limits of `get`. Answers the
// final head, or the error that ended the transfer.
std::expected<UpdateHttpHead, std::string> run_update_get(const UpdateHttpSettings& settings, UpdateHttpGet get);

// Why an update ended that the orderly exit stopped.
inline constexpr std::string_view update_stopped = "the update was stopped: the program is ending";

// The updater's product token.
inline constexpr std::string_view updater_user_agent = "tessaloom-updater/1.0";

}  // namespace platform
