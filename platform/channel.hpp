#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/invocation.hpp"

namespace platform {

class App;

// Raw bytes waiting for the page to take them, by id. Channels put large
// binary messages here and send only the id; the page takes the bytes with
// the always-allowed command "plugin:__channel|take". Safe from any thread.
class ChannelData {
 public:
  std::uint64_t put(Bytes bytes);
  std::optional<Bytes> take(std::uint64_t id);

 private:
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Bytes> waiting_;
};

// A callback of a page that the host sends messages to: events, progress,
// body chunks. The page passes it as the argument text
// "tessaloom-channel:<callback id>". Sending is safe from any thread.
class Channel {
 public:
  Channel(App& app, std::string window_label, std::uint32_t callback_id);

  // The channel named by `argument`, a value of the call's arguments; none
  // when it is not a channel reference.
  static std::optional<Channel> from_argument(App& app, const Invocation& call, const Json& argument);

  std::uint32_t id() const { return callback_id_; }
  const std::string& window_label() const { return window_label_; }

  void send(Json message) const;
  // Sends {"bytes": <id>} after putting `bytes` aside for the page.
  void send_bytes(Bytes bytes) const;

 private:
  App* app_;
  std::string window_label_;
  std::uint32_t callback_id_;
};

// The command through which the page takes channel bytes.
inline constexpr std::string_view channel_take_command = "plugin:__channel|take";

}  // namespace platform
