#include "platform/app_builder.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "base/fatal.hpp"

namespace platform {

std::string draw_bridge_key() {
  std::array<std::uint8_t, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) base::fatal("cannot draw the bridge key from the system's random source");
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (const auto byte : bytes) {
    key += digits[byte >> 4];
    key += digits[byte & 0xf];
  }
  return key;
}

AppBuilder::AppBuilder()
    : setup_hook_([](App&) -> Result<> { return {}; }),
      command_handler_([](App&, Invocation call) {
        call.responder.reject("Command " + call.command + " not found");
      }),
      bridge_key_(draw_bridge_key()) {}

AppBuilder& AppBuilder::service(std::unique_ptr<Service> service) {
  const auto same_name = [&](const auto& existing) { return existing->name() == service->name(); };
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
