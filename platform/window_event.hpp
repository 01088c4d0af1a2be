#pragma once

#include <variant>

namespace platform {

// The window is asked to close; a handler may cancel the close.
class CloseRequested {
 public:
  explicit CloseRequested(bool& prevented) : prevented_(&prevented) {}
  void prevent_close() const { *prevented_ = true; }

 private:
  bool* prevented_;
};

struct Focused {
  bool focused = false;
};

struct Resized {
  int width = 0;
  int height = 0;
};

struct Destroyed {};

// The window's web view starts loading a page (the first one, or anew):
// the page that was shown is gone, with every callback it registered.
struct PageLoadStarted {};

using WindowEvent = std::variant<CloseRequested, Focused, Resized, Destroyed, PageLoadStarted>;

}  // namespace platform
