#pragma once

// What a system backend (GTK + WebKit on Linux, the in-process fake for
// tests) provides to the application, and what it reports back.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/page_server.hpp"
#include "config/window_spec.hpp"
#include "platform/invocation.hpp"
#include "platform/result.hpp"
#include "platform/tray.hpp"
#include "platform/window.hpp"
#include "platform/window_event.hpp"

namespace platform {

// A call as it arrives from a page, before the bridge has checked it.
struct IncomingCall {
  std::string command;
  std::string key;
  InvokeBody body;
  Headers headers;
  std::string window_label;
  Origin origin = Origin::remote;
  Responder responder;
};

// The application side of a window: the backend reports the window's events,
// page requests and bridge calls here, on the main thread.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void on_window_event(Window& window, const WindowEvent& event) = 0;
  virtual config::PageResponse serve_page(std::string_view url) = 0;
  // Tests the per-run key of a call as it arrives, before anything else of
  // the call is read; a call whose key is refused must get no answer.
  virtual bool admits_key(std::string_view key) = 0;
  virtual void on_call(IncomingCall call) = 0;
  // Scripts placed in the window's documents before their own scripts.
  virtual std::vector<std::string> page_scripts(std::string_view window_label) = 0;
};

// The application side of tray icons and menus.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual void on_tray_icon_event(TrayIconEvent event) = 0;
  virtual void on_menu_event(MenuEvent event) = 0;
  // A tray host started or stopped showing the application's tray icon.
  virtual void on_tray_host_presence(TrayHostPresence presence) = 0;
};

// The URL scheme and host of the page's own origin.
inline constexpr std::string_view page_scheme = "tessaloom";
inline constexpr std::string_view page_origin = "tessaloom://localhost";
// The scheme through which calls with raw bytes travel.
inline constexpr std::string_view ipc_scheme = "ipc";

struct BackendOptions {
  std::string identifier;  // names the web view's data folder
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Connects to the system (the display); fails when it cannot.
  virtual Result<> init(const BackendOptions& options) = 0;
  virtual Result<std::unique_ptr<Window>> create_window(const config::WindowSpec& window_config,
                                                        WindowHost& host) = 0;
  // Makes the tray icon and tells whether a tray host is there to show it,
  // or none when that is known only a moment later (the desktop's tray host
  // has to answer first): the first report to `host.on_tray_host_presence`
  // then tells it. Later changes reach it too.
  virtual Result<std::optional<TrayHostPresence>> create_tray_icon(const TrayIconOptions& options,
                                                                   TrayHost& host) = 0;

  // Runs the event loop on the calling thread until `quit_loop`.
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;
  // Runs `task` on the main thread. Safe from any thread.
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace platform
