#pragma once

#include <string>

#include "platform/window.hpp"

namespace platform::testing {

// A hidden window "main" that ignores every change asked of it; a test
// window derives from it and says what it does with the scripts it is sent.
class QuietWindow : public Window {
 public:
  const std::string& label() const override { return label_; }
  bool is_visible() const override { return false; }
  bool has_focus() const override { return false; }
  Result<> set_resizable(bool) override { return {}; }
  Result<> set_decorations(bool) override { return {}; }
  Result<> show() override { return {}; }
  Result<> set_focus() override { return {}; }
  Result<> hide() override { return {}; }
  Result<> set_size(LogicalSize) override { return {}; }
  void load_page_again() override {}

 private:
  std::string label_ = "main";
};

}  // namespace platform::testing
