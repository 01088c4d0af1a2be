#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_builder.hpp"
#include "platform/backend.hpp"

namespace platform {

// Decides whether the page may send a platform-service command
// ("plugin:<service>|<command>"); the error is the refusal text.
using AccessCheck = std::function<std::expected<void, std::string>(
    const App& app, std::string_view key, std::string_view window_label, Origin origin)>;

// Routes the page's calls: checks the per-run key, tests platform-service
// calls against the access check, and hands every other call to the
// command handler.
class Bridge {
 public:
  Bridge(std::string key, AccessCheck access, std::vector<std::unique_ptr<Service>>& services,
         CommandHandler commands);

  // Whether `key` is the per-run key; a wrong one is reported with one line
  // on standard error.
  bool admits(std::string_view key) const;

  void dispatch(App& app, IncomingCall call);

 private:
  std::string key_;
  AccessCheck access_;
  std::vector<std::unique_ptr<Service>>& services_;
  CommandHandler commands_;
};

// The one window whose own page may call the host's commands.
inline constexpr std::string_view host_command_window = "main";

}  // namespace platform
