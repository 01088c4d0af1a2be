#pragma once

#include <string>

#include "platform/result.hpp"

namespace platform {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// A window of the application with its web view. Operations requested on the
// main thread are applied at once, in the order issued.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool has_focus() const = 0;

  virtual Result<> set_resizable(bool resizable) = 0;
  virtual Result<> set_decorations(bool decorations) = 0;
  virtual Result<> show() = 0;
  virtual Result<> set_focus() = 0;
  virtual Result<> hide() = 0;
  virtual Result<> set_size(LogicalSize size) = 0;

  // Runs a script in the window's page (host to page messages).
  virtual void evaluate_script(const std::string& script) = 0;
  // Loads the app's page anew, in a new web process where the old one ended.
  virtual void load_page_again() = 0;
};

}  // namespace platform
