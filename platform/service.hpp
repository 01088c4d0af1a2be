#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/invocation.hpp"
#include "platform/result.hpp"

namespace platform {

class App;

// A platform service: a named set of commands the page reaches as
// "plugin:<name>|<command>", plus scripts it places in every page.
class Service {
 public:
  virtual ~Service() = default;

  virtual std::string_view name() const = 0;

  // Scripts run in every document before its own scripts.
  virtual std::vector<std::string> page_scripts() const { return {}; }

  // Called once when the application is built, before any window exists.
  virtual Result<> setup(App& /*app*/) { return {}; }

  // Handles one call; the answer goes through `call.responder`, now or later.
  virtual void invoke(App& app, Invocation call) = 0;

  // The end-of-run event of the orderly exit.
  virtual void on_exit(App& /*app*/) {}
};

}  // namespace platform
