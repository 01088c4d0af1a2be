#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/invocation.hpp"
#include "platform/result.hpp"
#include "platform/service.hpp"
#include "platform/window_event.hpp"

namespace platform {

class App;
class Window;

using WindowEventHandler = std::function<void(App&, Window&, const WindowEvent&)>;
using SetupHook = std::function<Result<>(App&)>;
// Handles every call whose name does not start with "plugin:".
using CommandHandler = std::function<void(App&, Invocation)>;

// The application under assembly.
class AppBuilder {
 public:
  // Draws the bridge's per-run key.
  AppBuilder();

  // Appends a service; one of the same name replaces the earlier one in place.
  AppBuilder& service(std::unique_ptr<Service> service);
  AppBuilder& on_window_event(WindowEventHandler handler);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& command_handler(CommandHandler handler);

  const std::vector<std::unique_ptr<Service>>& services() const { return services_; }
  const std::vector<WindowEventHandler>& window_event_handlers() const { return window_event_handlers_; }
  const SetupHook& setup_hook() const { return setup_hook_; }
  const CommandHandler& commands() const { return command_handler_; }
  const std::string& bridge_key() const { return bridge_key_; }

  std::vector<std::unique_ptr<Service>> take_services() { return std::move(services_); }

 private:
  std::vector<std::unique_ptr<Service>> services_;
  std::vector<WindowEventHandler> window_event_handlers_;
  SetupHook setup_hook_;
  CommandHandler command_handler_;
  std::string bridge_key_;
};

}  // namespace platform
