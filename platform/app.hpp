#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/app_context.hpp"
#include "platform/channel.hpp"
#include "platform/result.hpp"
#include "platform/tray.hpp"
#include "platform/window.hpp"

namespace platform {

// The running application as hooks, handlers and services see it. Used on
// the main thread, except `post`.
class App {
 public:
  virtual ~App() = default;

  virtual const config::AppContext& context() const = 0;

  // The window with this label, or null.
  virtual Window* get_window(std::string_view label) = 0;

  // Queues an orderly exit with `status`; the caller returns first.
  virtual void exit(int status) = 0;

  // The next id of the per-process tray icon counter ("1", "2", ...).
  virtual std::string next_tray_icon_id() = 0;
  // Makes the tray icon. Whether a tray host is there to show it reaches
  // the icon's `on_tray_host_at_start` once known: at once, or a moment
  // later.
  virtual Result<> build_tray_icon(TrayIconOptions options) = 0;
  // Whether a tray host shows the application's tray icon now: absent
  // until that is known at start.
  virtual TrayHostPresence tray_host_presence() const = 0;

  // Runs `task` on the main thread. Safe from any thread.
  virtual void post(std::function<void()> task) = 0;

  // Binary channel messages waiting for the page. Safe from any thread.
  virtual ChannelData& channel_data() = 0;
};

}  // namespace platform
