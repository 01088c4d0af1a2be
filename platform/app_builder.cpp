/*
 * Collects the services, handlers and hooks an application starts with; the setters return the
 * builder so that calls can be chained.
 */
#include "platform/app_builder.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/random_key.hpp"

namespace platform {

// Both functions start out callable, because invoking an empty std::function throws.
AppBuilder::AppBuilder()
    : setup_hook_([](App&) -> Result<> { return {}; }),
      command_handler_([](App&, Invocation call) {
        call.responder.reject("Command " + call.command + " not found");
      }),
      bridge_key_(draw_random_key()) {}

AppBuilder& AppBuilder::service(std::unique_ptr<Service> service) {
  const auto same_name = [&](const auto& existing) { return existing->name() == service->name(); };
  // Overwriting the slot keeps its position, and with it the replaced service's turn when services
  // are set up.
  if (const auto it = std::ranges::find_if(services_, same_name); it != services_.end()) {
    *it = std::move(service);
  } else {
    services_.push_back(std::move(service));
  }
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
  window_event_handlers_.push_back(std::move(handler));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_hook_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

}  // namespace platform
