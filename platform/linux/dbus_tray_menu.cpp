/*
 * Turns a menu description into a tree of dbusmenu items, one flat level below a root, and serves
 * it on the session bus. A click reported by a panel comes back as an item's activation signal,
 * which passes the item's id to the callback.
 */
#include "platform/linux/dbus_tray_menu.hpp"

#include <libdbusmenu-glib/dbusmenu-glib.h>

namespace platform::linux_backend {

DbusTrayMenu::DbusTrayMenu(const Menu& menu, std::function<void(const std::string&)> on_item)
    : on_item_(std::move(on_item)), server_(dbusmenu_server_new(object_path)) {
  GObjectPtr<DbusmenuMenuitem> root(dbusmenu_menuitem_new());
  for (const auto& item : menu.items) {
    GObjectPtr<DbusmenuMenuitem> entry(dbusmenu_menuitem_new());
    dbusmenu_menuitem_property_set(entry.get(), DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
    dbusmenu_menuitem_property_set_bool(entry.get(), DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
    // Each handler owns an Item, deleted when its closure goes. The Item points back at this menu,
    // so the object must stay at its address.
    g_signal_connect_data(
        entry.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
        G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer data) {
          const auto& chosen = *static_cast<Item*>(data);
          chosen.menu->on_item_(chosen.id);
        }),
        new Item{this, item.id}, [](gpointer data, GClosure*) { delete static_cast<Item*>(data); }, GConnectFlags{});
    // The parent takes its own reference, so the local one can end with this iteration.
    dbusmenu_menuitem_child_append(root.get(), entry.get());
  }
  dbusmenu_server_set_root(server_.get(), root.get());
}

}  // namespace platform::linux_backend
