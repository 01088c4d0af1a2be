#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/tray.hpp"
#include "platform/linux/gobject_ptr.hpp"

typedef struct _DbusmenuServer DbusmenuServer;

namespace platform::linux_backend {

// The tray icon's menu on the session bus (the dbusmenu interface at
// `object_path`), which a panel reads to show the menu of a status notifier
// item itself. `on_item` gets the id of the item a panel reports clicked.
class DbusTrayMenu {
 public:
  static constexpr const char* object_path = "/MenuBar";

  DbusTrayMenu(const Menu& menu, std::function<void(const std::string&)> on_item);
  DbusTrayMenu(const DbusTrayMenu&) = delete;
  DbusTrayMenu& operator=(const DbusTrayMenu&) = delete;

 private:
  struct Item {
    const DbusTrayMenu* menu;
    std::string id;
  };
  std::function<void(const std::string&)> on_item_;
  GObjectPtr<DbusmenuServer> server_;
};

}  // namespace platform::linux_backend
