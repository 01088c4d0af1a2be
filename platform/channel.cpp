/*
 * Carries messages from the host to callbacks in a window's page. A JSON message becomes a script
 * run by a posted task, while raw bytes are stored under a new id and just that id is sent, for
 * the page to take. Both ways depend on a page number counted per window label: a channel
 * remembers the number it was made under, and after page_gone raises it, the channel's scripts are
 * skipped and its bytes dropped.
 */
#include "platform/channel.hpp"

#include <charconv>

#include "platform/app.hpp"

namespace platform {
namespace {

constexpr std::string_view channel_prefix = "tessaloom-channel:";

}  // namespace

ChannelData::ChannelKey ChannelData::key_of(const Channel& channel) {
  return {.window_label = channel.window_label(), .page = channel.page(), .callback_id = channel.id()};
}

// The caller must hold mutex_, which one thread cannot lock twice. A label without an entry is on
// page 0.
std::uint64_t ChannelData::current_page_locked(std::string_view window_label) const {
  const auto it = pages_.find(window_label);
  return it == pages_.end() ? 0 : it->second;
}

std::uint64_t ChannelData::current_page(std::string_view window_label) const {
  std::lock_guard lock(mutex_);
  return current_page_locked(window_label);
}

std::function<bool()> ChannelData::presence_of_current_page(std::string_view window_label) const {
  return [this, label = std::string(window_label), page = current_page(window_label)] {
    return current_page(label) == page;
  };
}

void ChannelData::page_gone(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  const auto page = pages_.find(window_label);
  if (page == pages_.end()) {
    // No entry already reads as page 0, so the first loss stores 1; channels made on page 0 then
    // no longer match.
    pages_.emplace(std::string(window_label), 1);
  } else {
    ++page->second;
  }
  std::erase_if(waiting_, [&](const auto& entry) { return entry.second.channel.window_label == window_label; });
  std::erase_if(waiting_bytes_, [&](const auto& entry) { return entry.first.window_label == window_label; });
}

std::uint64_t ChannelData::put(const Channel& channel, Bytes bytes) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  // Checked under the same lock as the insertion, so page_gone cannot fall in between and leave
  // bytes behind for a dead page. The id is used up either way.
  if (channel.page() != current_page_locked(channel.window_label())) return id;
  ChannelKey key = key_of(channel);
  waiting_bytes_[key] += bytes.size();
  waiting_.emplace(id, Waiting{std::move(key), std::move(bytes)});
  return id;
}

std::optional<Bytes> ChannelData::take(std::uint64_t id, std::string_view window_label) {
  std::lock_guard lock(mutex_);
  const auto it = waiting_.find(id);
  if (it == waiting_.end() || it->second.channel.window_label != window_label) return std::nullopt;
  Bytes bytes = std::move(it->second.bytes);
  const auto count = waiting_bytes_.find(it->second.channel);
  count->second -= bytes.size();
  if (count->second == 0) waiting_bytes_.erase(count);
  waiting_.erase(it);
  return bytes;
}

std::optional<std::size_t> ChannelData::waiting(const Channel& channel) const {
  std::lock_guard lock(mutex_);
  if (channel.page() != current_page_locked(channel.window_label())) return std::nullopt;
  const auto it = waiting_bytes_.find(key_of(channel));
  return it == waiting_bytes_.end() ? 0 : it->second;
}

// page_ is read through the member window_label_ because the parameter has been moved from; this
// needs window_label_ declared before page_.
Channel::Channel(App& app, std::string window_label, std::uint32_t callback_id)
    : app_(&app),
      window_label_(std::move(window_label)),
      callback_id_(callback_id),
      page_(app.channel_data().current_page(window_label_)) {}

std::optional<Channel> Channel::from_argument(App& app, const Invocation& call, const Json& argument) {
  if (!argument.is_string()) return std::nullopt;
  const auto& text = argument.get_ref<const std::string&>();
  if (!text.starts_with(channel_prefix)) return std::nullopt;
  std::uint32_t id = 0;
  const char* begin = text.data() + channel_prefix.size();
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, id);
  // The digits must fill the rest and fit 32 bits: "tessaloom-channel:7" gives 7, while a rest
  // that is empty, "7x", "-1" or "4294967296" gives none.
  if (error != std::errc{} || stop != end) return std::nullopt;
  return Channel(app, call.window_label, id);
}

void Channel::send(Json message) const {
  // Invalid UTF-8 in the message is replaced; the default handling would throw.
  const std::string script = "window.__TESSALOOM_INTERNALS__.runCallback(" + std::to_string(callback_id_) + ", " +
                             message.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  App* app = app_;
  app->post([app, label = window_label_, page = page_, script] {
    // A later page may use the same callback id for something else.
    if (app->channel_data().current_page(label) != page) return;
    if (Window* window = app->get_window(label)) window->evaluate_script(script);
  });
}

void Channel::send_bytes(Bytes bytes) const {
  // Stored before the id is sent, so the page cannot ask for an id that is not there yet.
  const std::uint64_t id = app_->channel_data().put(*this, std::move(bytes));
  send(Json{{"bytes", id}});
}

std::optional<std::size_t> Channel::bytes_waiting() const { return app_->channel_data().waiting(*this); }

}  // namespace platform
