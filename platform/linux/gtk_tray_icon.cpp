/*
 * Shows a tray icon through GTK's status icon and turns its button signals into tray events for
 * the host. create sets up picture, texts and menu before it connects the signals and makes the
 * icon visible. Presses and releases go to the host with pointer position and icon area; a press
 * may also open the menu, whose items report their ids to the host directly. The signal handlers
 * hold plain pointers to the tray object and the host, so both must outlive the connections.
 */
#include "platform/linux/gtk_tray_icon.hpp"

#include <gtk/gtk.h>

// The status icon is the tray facility of GTK 3 that reports presses and
// releases of each button; it is deprecated but has no successor there.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace platform::linux_backend {
namespace {

// What a menu entry's handler needs; each entry's connection owns one and deletes it with its
// closure.
struct MenuItemData {
  TrayHost* host;
  std::string id;
};

// X11 numbers the buttons 1 to 3 from left to right; others, such as the extra buttons of a mouse,
// have no counterpart and give none.
std::optional<MouseButton> button_of(guint button) {
  switch (button) {
    case 1: return MouseButton::left;
    case 2: return MouseButton::middle;
    case 3: return MouseButton::right;
    default: return std::nullopt;
  }
}

TrayIconEvent event_for(GtkTrayIcon& tray, const GdkEventButton& event) {
  TrayIconEvent result;
  result.id = tray.id();
  result.position = {event.x_root, event.y_root};
  GdkRectangle area{};
  // The geometry is not available on every tray; without it the event keeps its default rectangle.
  if (gtk_status_icon_get_geometry(tray.status_icon(), nullptr, &area, nullptr)) {
    result.rect = {{static_cast<double>(area.x), static_cast<double>(area.y)},
                   static_cast<double>(area.width),
                   static_cast<double>(area.height)};
  }
  return result;
}

gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto& tray = *static_cast<GtkTrayIcon*>(data);
  const auto button = button_of(event->button);
  // FALSE lets GTK go on handling a button that is not reported here.
  if (!button) return FALSE;
  TrayIconEvent tray_event = event_for(tray, *event);
  // GDK sends a double click after the second ordinary press, so the host sees down, up, down,
  // double click, up.
  if (event->type == GDK_2BUTTON_PRESS) {
    tray_event.kind = TrayDoubleClick{*button};
    tray.host().on_tray_icon_event(std::move(tray_event));
    return TRUE;
  }
  // A triple press is swallowed; its ordinary press was already reported.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  tray_event.kind = TrayClick{*button, ButtonState::down};
  tray.host().on_tray_icon_event(std::move(tray_event));
  // The right button opens the menu in any case, the left one only if the options ask for it. The
  // host has received the click by then, so its handler runs before the menu appears.
  const bool opens_menu = *button == MouseButton::right || (*button == MouseButton::left && tray.menu_on_left_click());
  if (opens_menu && tray.menu()) {
    gtk_menu_popup_at_pointer(GTK_MENU(tray.menu()), reinterpret_cast<GdkEvent*>(event));
  }
  return TRUE;
}

gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto& tray = *static_cast<GtkTrayIcon*>(data);
  const auto button = button_of(event->button);
  if (!button) return FALSE;
  TrayIconEvent tray_event = event_for(tray, *event);
  tray_event.kind = TrayClick{*button, ButtonState::up};
  tray.host().on_tray_icon_event(std::move(tray_event));
  return TRUE;
}

GtkWidget* build_menu(const Menu& menu, TrayHost& host) {
  GtkWidget* widget = gtk_menu_new();
  for (const auto& item : menu.items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    g_signal_connect_data(
        entry, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          const auto& item_data = *static_cast<MenuItemData*>(data);
          item_data.host->on_menu_event(MenuEvent{item_data.id});
        }),
        new MenuItemData{&host, item.id},
        [](gpointer data, GClosure*) { delete static_cast<MenuItemData*>(data); }, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
  }
  // GTK 3 widgets start hidden; this shows the entries along with the menu, which still appears on
  // screen only when popped up.
  gtk_widget_show_all(widget);
  return widget;
}

}  // namespace

Result<std::unique_ptr<GtkTrayIcon>> GtkTrayIcon::create(const TrayIconOptions& options, TrayHost& host) {
  std::unique_ptr<GtkTrayIcon> tray(new GtkTrayIcon(options.id, host, options.menu_on_left_click));
  tray->icon_ = gtk_status_icon_new();
  if (options.icon && is_usable_icon(*options.icon)) {
    const auto& image = *options.icon;
    // The pixbuf borrows the pixels without a copy and has no function to free them, so they must
    // stay alive as long as the icon uses them. A row takes width times 4 bytes, 128 for a 32
    // pixel icon.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr);
    gtk_status_icon_set_from_pixbuf(tray->icon_, pixbuf);
    g_object_unref(pixbuf);
  }
  if (options.tooltip) {
    gtk_status_icon_set_tooltip_text(tray->icon_, options.tooltip->c_str());
  } else {
    gtk_status_icon_set_has_tooltip(tray->icon_, FALSE);
  }
  if (options.title) gtk_status_icon_set_title(tray->icon_, options.title->c_str());
  if (options.menu) {
    tray->menu_ = build_menu(*options.menu, host);
    // A new menu has a floating reference and no parent to take it, so the tray claims it; the
    // destructor gives it back.
    g_object_ref_sink(tray->menu_);
  }
  // The pointer stays valid when the unique_ptr is handed to the caller, as moving it leaves the
  // object where it is.
  g_signal_connect(tray->icon_, "button-press-event", G_CALLBACK(on_button_press), tray.get());
  g_signal_connect(tray->icon_, "button-release-event", G_CALLBACK(on_button_release), tray.get());
  gtk_status_icon_set_visible(tray->icon_, TRUE);
  return tray;
}

// The icon is hidden before its reference goes, so it leaves the tray even if something else still
// holds one. For the menu, destroy takes the widget apart and the unref drops the reference
// claimed in create.
GtkTrayIcon::~GtkTrayIcon() {
  if (icon_) {
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
  }
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

}  // namespace platform::linux_backend

G_GNUC_END_IGNORE_DEPRECATIONS
