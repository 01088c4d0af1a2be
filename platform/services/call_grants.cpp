#include "platform/services/call_grants.hpp"

#include "platform/app.hpp"

namespace platform {

std::vector<config::CommandGrant> call_grants(const App& app, const Invocation& call, std::string_view service) {
  const std::string key = "plugin:" + std::string(service) + "|" + call.command;
  // The window's one web view carries the window's label.
  auto grants = app.context().permissions.find_grants(key, call.window_label, call.window_label, call.origin);
  return grants ? std::move(*grants) : std::vector<config::CommandGrant>{};
}

}  // namespace platform
