#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel.hpp"
#include "platform/service.hpp"
#include "platform/window_event.hpp"

namespace platform {

class Window;

// Events a window sends to its listeners.
inline constexpr std::string_view focus_event = "tessaloom://focus";
inline constexpr std::string_view blur_event = "tessaloom://blur";

// The built-in event service: the page listens to named events ("listen"
// with `event`, `target` {kind "Window", label} or {kind "Any"} and a
// channel as `handler`; "unlisten" with `event` and `eventId`). A window's
// focus gained and lost reach its listeners as {event, id, payload}.
class EventService final : public Service {
 public:
  std::string_view name() const override { return "event"; }
  void invoke(App& app, Invocation call) override;

  // Every event of every window passes here.
  void on_window_event(Window& window, const WindowEvent& event);

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::optional<std::string> window;  // the target's label; none: any
    Channel channel;
  };

  void emit(std::string_view event, const std::string& window_label, const Json& payload) const;

  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

}  // namespace platform
