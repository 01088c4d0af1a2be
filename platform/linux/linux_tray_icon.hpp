#pragma once

#include <memory>
#include <optional>

#include "platform/backend.hpp"
#include "platform/tray.hpp"

namespace platform::linux_backend {

class DbusTrayMenu;
class StatusNotifierItem;
class TrayMenu;
class XembedTrayIcon;

// The application's tray icon on a Linux desktop. Where a panel's status
// notifier watcher runs on the session bus (most panels today, and the only
// tray of a Wayland session), the icon is a status notifier item with its
// menu on the bus; on an X11 display without one it is an icon of the X11
// system tray. It follows the desktop: a watcher or an X11 tray host that
// comes later takes the icon, and the host hears when the icon is shown
// somewhere or nowhere any more. A watcher counts while it lists the item
// and has a host: where one runs at start, the start waits for its answers,
// 5 s at most.
class LinuxTrayIcon {
 public:
  LinuxTrayIcon(const TrayIconOptions& options, TrayHost& host);
  ~LinuxTrayIcon();
  LinuxTrayIcon(const LinuxTrayIcon&) = delete;
  LinuxTrayIcon& operator=(const LinuxTrayIcon&) = delete;

  // Whether a tray host shows the icon now; none while the start waits for
  // a watcher's answer, and the host then hears it once known.
  std::optional<TrayHostPresence> presence() const { return reported_; }

 private:
  void deliver_click(MouseButton button, int x, int y, bool pop_up_menu);
  // A panel's request for the menu (ContextMenu) at `x`, `y`.
  void ask_for_menu(int x, int y);
  // Shows the X11 icon only while no watcher with a host lists the item and
  // the start does not wait for one; answers whether a tray host shows the
  // icon.
  TrayHostPresence place();
  // Places the icon again and tells the host when the presence changed or,
  // once the start's wait is over, what it is.
  void follow_desktop();

  std::string id_;
  TrayHost& host_;
  std::unique_ptr<TrayMenu> menu_;
  std::unique_ptr<DbusTrayMenu> dbus_menu_;
  std::unique_ptr<XembedTrayIcon> xembed_;
  std::unique_ptr<StatusNotifierItem> item_;
  // The timeout of the start's wait for a watcher's answer, while it runs.
  unsigned start_wait_ = 0;
  std::optional<TrayHostPresence> reported_;
};

}  // namespace platform::linux_backend
