#pragma once

#include <memory>

#include "platform/service.hpp"
#include "platform/services/system_opener.hpp"

namespace platform {

// The shell service: "open" hands an http, https, mailto or tel address to
// the desktop's default application. Its page script sends the clicks on
// such links with target "_blank" here.
class ShellService final : public Service {
 public:
  explicit ShellService(std::unique_ptr<SystemOpener> opener);

  std::string_view name() const override { return "shell"; }
  std::vector<std::string> page_scripts() const override;
  void invoke(App& app, Invocation call) override;

 private:
  std::unique_ptr<SystemOpener> opener_;
};

// Whether the shell service opens `url`: one that begins with "http://",
// "https://", "mailto:" or "tel:" and goes on after that.
bool shell_opens(std::string_view url);

}  // namespace platform
