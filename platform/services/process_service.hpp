#pragma once

#include <functional>

#include "platform/service.hpp"

namespace platform {

// The process service: "exit" with `code` 0 (the only status the page may
// end the program with) and "restart" both end the run by the orderly exit
// (so open store files are saved); "restart" first arranges for a new copy
// of the program to start once this one has ended.
class ProcessService final : public Service {
 public:
  using Relaunch = std::function<void()>;
  explicit ProcessService(Relaunch relaunch);

  std::string_view name() const override { return "process"; }
  void invoke(App& app, Invocation call) override;

 private:
  Relaunch relaunch_;
};

}  // namespace platform
