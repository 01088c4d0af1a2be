#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace config {

enum class Theme { light, dark };
enum class BackgroundThrottling { disabled, suspend, throttle };
enum class TitleBarStyle { visible, transparent, overlay };

struct RgbaColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
};

struct LogicalPosition {
  double x = 0.0;
  double y = 0.0;
};

// Margins kept free when a window would overflow its monitor.
struct OverflowMargin {
  double width = 0.0;
  double height = 0.0;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<double> radius;
  std::optional<RgbaColor> color;
};

// One configured window, with every setting a window has. Sizes and
// positions are logical pixels; an unset optional takes the platform's
// behaviour, and the other members start at the platform's defaults.
struct WindowSpec {
  std::string label;
  bool create = true;
  std::string url;  // a path inside the application, served from the embedded files
  std::string title;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool center = false;
  std::optional<OverflowMargin> prevent_overflow;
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
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool fullscreen = false;
  bool maximized = false;
  std::optional<Theme> theme;
  std::optional<RgbaColor> background_color;
  std::optional<WindowEffects> window_effects;
  std::optional<std::string> window_classname;
  std::optional<std::string> parent;
  std::optional<std::string> user_agent;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> proxy_url;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  std::optional<BackgroundThrottling> background_throttling;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  bool hidden_title = false;
  std::optional<LogicalPosition> traffic_light_position;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  bool disable_input_accessory_view = false;
};

}  // namespace config
