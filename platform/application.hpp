#pragma once

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "platform/app.hpp"
#include "platform/app_builder.hpp"
#include "platform/backend.hpp"
#include "platform/bridge.hpp"
#include "platform/page_reload_bound.hpp"

namespace platform {

// Why the application could not start.
struct StartError {
  enum class Kind {
    run,    // before the event loop: the display, a service's setup
    setup,  // when the loop starts: a configured window, the setup hook
  };
  Kind kind;
  std::string description;
};

// The running application: keeps the context, the services, the windows and
// the tray icons, routes every event to its handlers and every page call
// through the bridge. Handlers run on the main thread; a fatal error in one
// ends the event loop once the current message is dispatched.
class Application final : public App, public WindowHost, public TrayHost {
 public:
  Application(AppBuilder builder, config::AppContext context, Backend& backend, AccessCheck access);
  ~Application() override;

  // Creates the windows, runs the setup hook and the event loop. Answers the
  // exit status (0 after an orderly exit, 101 after a fatal error in a
  // handler), or why the start failed.
  std::expected<int, StartError> run();

  // App
  const config::AppContext& context() const override { return context_; }
  Window* get_window(std::string_view label) override;
  void exit(int status) override;
  std::string next_tray_icon_id() override;
  Result<> build_tray_icon(TrayIconOptions options) override;
  TrayHostPresence tray_host_presence() const override { return tray_host_presence_; }
  void post(std::function<void()> task) override;
  ChannelData& channel_data() override { return channel_data_; }

  // WindowHost
  void on_window_event(Window& window, const WindowEvent& event) override;
  config::PageResponse serve_page(std::string_view url) override;
  bool admits_key(std::string_view key) override { return bridge_.admits(key); }
  void on_call(IncomingCall call) override;
  std::vector<std::string> page_scripts(std::string_view window_label) override;

  // TrayHost
  void on_tray_icon_event(TrayIconEvent event) override;
  void on_menu_event(MenuEvent event) override;
  void on_tray_host_presence(TrayHostPresence presence) override;

 private:
  template <typename F>
  void guarded(F&& body);
  // The presence at start is known: handlers of the start hear it.
  void settle_tray_host(TrayHostPresence presence);
  // Loads the window's page again, or ends the app past the bound.
  void reload_ended_page(Window& window, const PageProcessEnded& ended);

  config::AppContext context_;
  Backend& backend_;
  // Before the services: their worker threads ask it which pages are still
  // there until the services are gone.
  ChannelData channel_data_;
  std::vector<std::unique_ptr<Service>> services_;
  std::vector<WindowEventHandler> window_event_handlers_;
  SetupHook setup_hook_;
  std::string bridge_key_;
  Bridge bridge_;

  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<MenuEventHandler> menu_handlers_;
  std::map<std::string, TrayIconEventHandler> tray_icon_handlers_;
  std::vector<TrayHostPresenceHandler> tray_host_at_start_handlers_;
  std::vector<TrayHostPresenceHandler> tray_host_presence_handlers_;
  TrayHostPresence tray_host_presence_ = TrayHostPresence::absent;
  bool tray_host_known_ = false;
  unsigned next_tray_icon_ = 1;
  std::map<std::string, PageReloadBound, std::less<>> page_reloads_;  // by window label

  int exit_status_ = 0;
  bool fatal_pending_ = false;
};

}  // namespace platform
