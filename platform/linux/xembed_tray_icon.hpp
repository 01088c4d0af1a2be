#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/backend.hpp"
#include "platform/tray.hpp"

typedef struct _GtkStatusIcon GtkStatusIcon;

namespace platform::linux_backend {

class TrayMenu;

// A tray icon of the X11 system tray (a GTK status icon), which reports
// presses and releases of each button; the right button opens `menu`, when
// there is one. `on_embedding` is called when a tray host takes the icon in
// or lets it go.
class XembedTrayIcon {
 public:
  XembedTrayIcon(const TrayIconOptions& options, TrayHost& host, const TrayMenu* menu,
                 std::function<void()> on_embedding);
  ~XembedTrayIcon();
  XembedTrayIcon(const XembedTrayIcon&) = delete;
  XembedTrayIcon& operator=(const XembedTrayIcon&) = delete;

  // Whether the icon asks a tray host to take it in.
  void set_visible(bool visible);
  bool visible() const;
  // Whether a tray host shows the icon now.
  bool embedded() const;

  const std::string& id() const { return id_; }
  TrayHost& host() const { return host_; }
  bool menu_on_left_click() const { return menu_on_left_click_; }
  const TrayMenu* menu() const { return menu_; }
  GtkStatusIcon* status_icon() const { return icon_; }

 private:
  std::string id_;
  TrayHost& host_;
  const TrayMenu* menu_;
  bool menu_on_left_click_;
  std::function<void()> on_embedding_;
  GtkStatusIcon* icon_ = nullptr;
};

}  // namespace platform::linux_backend
