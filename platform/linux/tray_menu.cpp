/*
 * Builds a GTK menu whose entries report their ids through one callback, and opens it from a real
 * button event or a made-up one.
 */
#include "platform/linux/tray_menu.hpp"

#include <gtk/gtk.h>

namespace platform::linux_backend {

TrayMenu::TrayMenu(const Menu& menu, std::function<void(const std::string&)> on_item)
    : on_item_(std::move(on_item)), widget_(gtk_menu_new()) {
  // A new widget's reference is floating; sinking it makes this object an owner until the
  // destructor's unref.
  g_object_ref_sink(widget_);
  for (const auto& item : menu.items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    // Each connection owns its Item and frees it when the handler goes; the Item points back here,
    // so this object must outlive the entries.
    g_signal_connect_data(
        entry, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          const auto& chosen = *static_cast<Item*>(data);
          chosen.menu->on_item_(chosen.id);
        }),
        new Item{this, item.id}, [](gpointer data, GClosure*) { delete static_cast<Item*>(data); }, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(widget_), entry);
  }
  gtk_widget_show_all(widget_);
}

TrayMenu::~TrayMenu() {
  gtk_widget_destroy(widget_);
  g_object_unref(widget_);
}

void TrayMenu::pop_up(const GdkEvent* trigger) const {
  gtk_menu_popup_at_pointer(GTK_MENU(widget_), trigger);
}

void TrayMenu::pop_up_at(int x, int y) const {
  GdkWindow* root = gdk_get_default_root_window();
  GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free drops a reference to the event's window, so the event takes its own.
  click->button.window = GDK_WINDOW(g_object_ref(root));
  click->button.send_event = TRUE;
  click->button.time = GDK_CURRENT_TIME;
  click->button.x = click->button.x_root = x;
  click->button.y = click->button.y_root = y;
  click->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(root))));
  // For 300, 200 the menu's top left corner is anchored to a one-pixel rectangle there.
  const GdkRectangle point{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(widget_), root, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, click);
  gdk_event_free(click);
}

bool TrayMenu::is_open() const { return gtk_widget_get_visible(widget_); }

}  // namespace platform::linux_backend
