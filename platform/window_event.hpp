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

// The window's web process ended without being asked to (it crashed, or
// the system ended it over its memory): the page is gone, and the window
// shows nothing until its page is loaded again.
struct PageProcessEnded {
  const char* reason = "";  // "crashed", "exceeded its memory limit"
};

using WindowEvent = std::variant<CloseRequested, Focused, Resized, Destroyed, PageLoadStarted, PageProcessEnded>;

}  // namespace platform
