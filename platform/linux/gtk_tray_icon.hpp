/*
 * Ties a GTK status icon and its menu widget to one id and one TrayHost. The constructor is
 * private, so an icon is obtained through create, which reports failure in its Result.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/backend.hpp"
#include "platform/tray.hpp"

typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GtkWidget GtkWidget;

namespace platform::linux_backend {

// A tray icon (a status icon of the system tray) with its menu.
class GtkTrayIcon {
 public:
  static Result<std::unique_ptr<GtkTrayIcon>> create(const TrayIconOptions& options, TrayHost& host);
  ~GtkTrayIcon();

  const std::string& id() const { return id_; }
  TrayHost& host() const { return host_; }
  bool menu_on_left_click() const { return menu_on_left_click_; }
  GtkStatusIcon* status_icon() const { return icon_; }
  GtkWidget* menu() const { return menu_; }

 private:
  GtkTrayIcon(std::string id, TrayHost& host, bool menu_on_left_click)
      : id_(std::move(id)), host_(host), menu_on_left_click_(menu_on_left_click) {}

  std::string id_;
  // A reference, not a copy: the host must outlive this icon.
  TrayHost& host_;
  bool menu_on_left_click_;
  // Null until set after construction, as is menu_.
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace platform::linux_backend
