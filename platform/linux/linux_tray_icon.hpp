#pragma once

#include <memory>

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
// somewhere or nowhere any more.
class LinuxTrayIcon {
 public:
  LinuxTrayIcon(const TrayIconOptions& options, TrayHost& host);
  ~LinuxTrayIcon();
  LinuxTrayIcon(const LinuxTrayIcon&) = delete;
  LinuxTrayIcon& operator=(const LinuxTrayIcon&) = delete;

  // Whether a tray host shows the icon now.
  TrayHostPresence presence() const;

 private:
  void deliver_click(MouseButton button, int x, int y, bool pop_up_menu);
  // A panel's request for the menu (ContextMenu) at `x`, `y`.
  void ask_for_menu(int x, int y);
  // Shows the X11 icon only while no watcher lists the item; answers
  // whether a tray host shows the icon.
  TrayHostPresence place();
  // Places the icon again and tells the host when the presence changed.
  void follow_desktop();

  std::string id_;
  TrayHost& host_;
  std::unique_ptr<TrayMenu> menu_;
  std::unique_ptr<DbusTrayMenu> dbus_menu_;
  std::unique_ptr<XembedTrayIcon> xembed_;
  std::unique_ptr<StatusNotifierItem> item_;
  TrayHostPresence reported_ = TrayHostPresence::absent;
};

}  // namespace platform::linux_backend
