#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/icon_image.hpp"

namespace platform {

class App;

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

struct Menu {
  std::vector<MenuItem> items;
};

// The item a user activated in any menu of the application.
struct MenuEvent {
  std::string id;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct PhysicalPosition {
  double x = 0;
  double y = 0;
};

struct Rect {
  PhysicalPosition position;
  double width = 0;
  double height = 0;
};

struct TrayClick {
  MouseButton button;
  ButtonState state;
};
struct TrayDoubleClick {
  MouseButton button;
};
struct TrayEnter {};
struct TrayMove {};
struct TrayLeave {};

struct TrayIconEvent {
  std::string id;
  PhysicalPosition position;
  Rect rect;
  std::variant<TrayClick, TrayDoubleClick, TrayEnter, TrayMove, TrayLeave> kind;
};

// A tray icon as the application keeps it; handlers reach the application
// through it.
class TrayIcon {
 public:
  TrayIcon(App& app, std::string id) : app_(&app), id_(std::move(id)) {}
  App& app() const { return *app_; }
  const std::string& id() const { return id_; }

 private:
  App* app_;
  std::string id_;
};

// Whether the desktop runs a tray host, which shows tray icons. Without
// one, a tray icon is made but seen nowhere. A tray host can come and go
// while the application runs (a panel started late, or restarted).
enum class TrayHostPresence { present, absent };

using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;
using TrayIconEventHandler = std::function<void(TrayIcon&, TrayIconEvent)>;
using TrayHostPresenceHandler = std::function<void(App&, TrayHostPresence)>;

// Everything needed to build a tray icon.
struct TrayIconOptions {
  std::string id;
  std::optional<config::IconImage> icon;
  std::optional<Menu> menu;
  bool menu_on_left_click = true;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  MenuEventHandler on_menu_event;
  TrayIconEventHandler on_tray_icon_event;
  // Called once whether a tray host shows the icon is known at start: at
  // once while the icon is built, or a moment later where the desktop's
  // tray host has to answer first.
  TrayHostPresenceHandler on_tray_host_at_start;
  // Called when a tray host starts or stops showing the icon after that.
  TrayHostPresenceHandler on_tray_host_presence;
};

// Whether `icon` can become a platform icon: its byte count is divisible by 4
// and equals width * height * 4.
inline bool is_usable_icon(const config::IconImage& icon) {
  return icon.pixels.size() % 4 == 0 &&
         icon.pixels.size() == static_cast<std::size_t>(icon.width) * icon.height * 4;
}

}  // namespace platform
