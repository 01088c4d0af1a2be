#pragma once

#include <functional>
#include <string>

#include "platform/tray.hpp"

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace platform::linux_backend {

// The tray icon's menu as a GTK menu, which the X11 tray icon and a panel's
// request for the menu pop up at the pointer. `on_item` gets the id of the
// item chosen.
class TrayMenu {
 public:
  TrayMenu(const Menu& menu, std::function<void(const std::string&)> on_item);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // Opens the menu at the pointer of `trigger`, the button event that asks
  // for it.
  void pop_up(const GdkEvent* trigger) const;
  // Opens the menu with its corner at `x`, `y` on the screen, where no
  // event of the app asks for it (X11 only: elsewhere a menu needs a window
  // of the app to open from): a right click of the pointer there stands in
  // for the event.
  void pop_up_at(int x, int y) const;
  // Whether the menu is up: from the moment it is asked to open until it
  // closes.
  bool is_open() const;

 private:
  struct Item {
    const TrayMenu* menu;
    std::string id;
  };
  std::function<void(const std::string&)> on_item_;
  GtkWidget* widget_;
};

}  // namespace platform::linux_backend
