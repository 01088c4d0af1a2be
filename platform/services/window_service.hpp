#pragma once

#include "platform/service.hpp"

namespace platform {

// The built-in window service: "set_size" with a logical size (fractions
// kept) and "hide", each for the window named by `label`.
class WindowService final : public Service {
 public:
  std::string_view name() const override { return "window"; }
  void invoke(App& app, Invocation call) override;
};

}  // namespace platform
