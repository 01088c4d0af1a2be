#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/invocation.hpp"

namespace platform {

class App;
class Channel;

// Raw bytes waiting for the page to take them, by id. Channels put large
// binary messages here and send only the id; the page takes the bytes with
// the always-allowed command "plugin:__channel|take". Counts the bytes
// waiting for each channel, so that a sender can hold still while its page
// is behind. Each load of a window's page starts a new page: what waited for
// the page before is dropped, and its channels take nothing more. Safe from
// any thread.
class ChannelData {
 public:
  // The number of the page the window shows now; it counts the loads begun.
  std::uint64_t current_page(std::string_view window_label) const;
  // Tells, from any thread and for as long as this object lives, whether the
  // window still shows the page it shows now.
  std::function<bool()> presence_of_current_page(std::string_view window_label) const;
  // The window's page is gone (a new one starts loading, or the window
  // closed): drops every byte waiting for its channels.
  void page_gone(std::string_view window_label);

  // Keeps `bytes` for the channel's page; a page that is gone gets nothing.
  std::uint64_t put(const Channel& channel, Bytes bytes);
  // The bytes put aside under `id` for a page of the window `window_label`;
  // none for another window's bytes.
  std::optional<Bytes> take(std::uint64_t id, std::string_view window_label);
  // The bytes put for the channel and not taken yet; none once its page is gone.
  std::optional<std::size_t> waiting(const Channel& channel) const;

 private:
  struct ChannelKey {
    std::string window_label;
    std::uint64_t page = 0;
    std::uint32_t callback_id = 0;
    auto operator<=>(const ChannelKey&) const = default;
  };
  struct Waiting {
    ChannelKey channel;
    Bytes bytes;
  };

  static ChannelKey key_of(const Channel& channel);
  std::uint64_t current_page_locked(std::string_view window_label) const;

  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Waiting> waiting_;
  std::map<ChannelKey, std::size_t> waiting_bytes_;
  std::map<std::string, std::uint64_t, std::less<>> pages_;
};

// A callback of a page that the host sends messages to: events, progress,
// body chunks. The page passes it as the argument text
// "tessaloom-channel:<callback id>". It belongs to the page the window shows
// when it is made: once that page is gone, messages to it are dropped.
// Sending is safe from any thread.
class Channel {
 public:
  Channel(App& app, std::string window_label, std::uint32_t callback_id);

  // The channel named by `argument`, a value of the call's arguments; none
  // when it is not a channel reference.
  static std::optional<Channel> from_argument(App& app, const Invocation& call, const Json& argument);

  std::uint32_t id() const { return callback_id_; }
  const std::string& window_label() const { return window_label_; }
  std::uint64_t page() const { return page_; }

  void send(Json message) const;
  // Sends {"bytes": <id>} after putting `bytes` aside for the page.
  void send_bytes(Bytes bytes) const;
  // The bytes sent with send_bytes that the page has not taken yet; none
  // once the page is gone.
  std::optional<std::size_t> bytes_waiting() const;

 private:
  App* app_;
  std::string window_label_;
  std::uint32_t callback_id_;
  std::uint64_t page_;
};

// The command through which the page takes channel bytes.
inline constexpr std::string_view channel_take_command = "plugin:__channel|take";

}  // namespace platform
