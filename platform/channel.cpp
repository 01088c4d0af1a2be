#include "platform/channel.hpp"

#include <charconv>

#include "platform/app.hpp"

namespace platform {
namespace {

constexpr std::string_view channel_prefix = "tessaloom-channel:";

}  // namespace

std::uint64_t ChannelData::put(Bytes bytes) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  waiting_.emplace(id, std::move(bytes));
  return id;
}

std::optional<Bytes> ChannelData::take(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = waiting_.find(id);
  if (it == waiting_.end()) return std::nullopt;
  Bytes bytes = std::move(it->second);
  waiting_.erase(it);
  return bytes;
}

Channel::Channel(App& app, std::string window_label, std::uint32_t callback_id)
    : app_(&app), window_label_(std::move(window_label)), callback_id_(callback_id) {}

std::optional<Channel> Channel::from_argument(App& app, const Invocation& call, const Json& argument) {
  if (!argument.is_string()) return std::nullopt;
  const auto& text = argument.get_ref<const std::string&>();
  if (!text.starts_with(channel_prefix)) return std::nullopt;
  std::uint32_t id = 0;
  const char* begin = text.data() + channel_prefix.size();
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, id);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return Channel(app, call.window_label, id);
}

void Channel::send(Json message) const {
  const std::string script = "window.__TESSALOOM_INTERNALS__.runCallback(" + std::to_string(callback_id_) + ", " +
                             message.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  App* app = app_;
  app->post([app, label = window_label_, script] {
    if (Window* window = app->get_window(label)) window->evaluate_script(script);
  });
}

void Channel::send_bytes(Bytes bytes) const {
  const std::uint64_t id = app_->channel_data().put(std::move(bytes));
  send(Json{{"bytes", id}});
}

}  // namespace platform
