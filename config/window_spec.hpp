#pragma once

#include <string>

namespace config {

// One configured window; sizes in logical pixels.
struct WindowSpec {
  std::string label;
  bool create = true;
  std::string url;  // a path inside the application
  std::string title;
  double width = 800.0;
  double height = 600.0;
  bool center = false;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool skip_taskbar = false;
  bool always_on_top = false;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
};

}  // namespace config
