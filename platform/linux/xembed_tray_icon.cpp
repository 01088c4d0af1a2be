/*
 * Turns the signals of a GTK status icon into tray events for the host, and opens the tray menu on
 * a press. The constructor sets up the icon and connects the signals with the object itself as
 * their data. Each button signal then fills a common event through event_for, gives it a click or
 * double-click kind and hands it to the host. A change of embedding goes to the callback given at
 * construction instead.
 */
#include "platform/linux/xembed_tray_icon.hpp"

#include <gtk/gtk.h>

#include "platform/linux/tray_menu.hpp"

// The status icon is the tray facility of GTK 3 that reports presses and
// releases of each button; it is deprecated but has no successor there.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace platform::linux_backend {
namespace {

// Other buttons, such as 8, give none; both handlers then return FALSE, which leaves the signal to
// any further handler.
std::optional<MouseButton> button_of(guint button) {
  switch (button) {
    case 1: return MouseButton::left;
    case 2: return MouseButton::middle;
    case 3: return MouseButton::right;
    default: return std::nullopt;
  }
}

TrayIconEvent event_for(XembedTrayIcon& tray, const GdkEventButton& event) {
  TrayIconEvent result;
  result.id = tray.id();
  result.position = {event.x_root, event.y_root};
  GdkRectangle area{};
  // GTK may be unable to tell where the icon lies; the event then goes out with its rectangle left
  // at the default.
  if (gtk_status_icon_get_geometry(tray.status_icon(), nullptr, &area, nullptr)) {
    result.rect = {{static_cast<double>(area.x), static_cast<double>(area.y)},
                   static_cast<double>(area.width),
                   static_cast<double>(area.height)};
  }
  return result;
}

// GDK delivers a double click as press, release, press, double press, release, so the host sees
// down, up, down, TrayDoubleClick, up. The menu opens from the plain presses alone.
gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto& tray = *static_cast<XembedTrayIcon*>(data);
  const auto button = button_of(event->button);
  if (!button) return FALSE;
  TrayIconEvent tray_event = event_for(tray, *event);
  if (event->type == GDK_2BUTTON_PRESS) {
    tray_event.kind = TrayDoubleClick{*button};
    tray.host().on_tray_icon_event(std::move(tray_event));
    return TRUE;
  }
  // A triple press comes as an event type of its own, after its plain press was already reported,
  // so it counts as handled and sends nothing.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  tray_event.kind = TrayClick{*button, ButtonState::down};
  tray.host().on_tray_icon_event(std::move(tray_event));
  // The host hears of the press before the menu opens. The tray is read again after that call, so
  // the host must not destroy it from inside its handler.
  const bool opens_menu = *button == MouseButton::right || (*button == MouseButton::left && tray.menu_on_left_click());
  if (opens_menu && tray.menu()) tray.menu()->pop_up(reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto& tray = *static_cast<XembedTrayIcon*>(data);
  const auto button = button_of(event->button);
  if (!button) return FALSE;
  TrayIconEvent tray_event = event_for(tray, *event);
  tray_event.kind = TrayClick{*button, ButtonState::up};
  tray.host().on_tray_icon_event(std::move(tray_event));
  return TRUE;
}

}  // namespace

// The host and the menu are borrowed, so both must outlive the icon; a null menu means that
// presses are only reported.
XembedTrayIcon::XembedTrayIcon(const TrayIconOptions& options, TrayHost& host, const TrayMenu* menu,
                               std::function<void()> on_embedding)
    : id_(options.id),
      host_(host),
      menu_(menu),
      menu_on_left_click_(options.menu_on_left_click),
      on_embedding_(std::move(on_embedding)),
      icon_(gtk_status_icon_new()) {
  if (options.icon && is_usable_icon(*options.icon)) {
    const auto& image = *options.icon;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr);
    gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
    g_object_unref(pixbuf);
  }
  if (options.tooltip) {
    gtk_status_icon_set_tooltip_text(icon_, options.tooltip->c_str());
  } else {
    gtk_status_icon_set_has_tooltip(icon_, FALSE);
  }
  if (options.title) gtk_status_icon_set_title(icon_, options.title->c_str());
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button_release), this);
  // The callback carries no state: its receiver has to ask embedded() whether the icon was taken
  // in or let go.
  g_signal_connect(icon_, "notify::embedded", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     static_cast<XembedTrayIcon*>(data)->on_embedding_();
                   }),
                   this);
}

XembedTrayIcon::~XembedTrayIcon() {
  // This comes first because hiding the icon can change its embedded state, and the notify handler
  // would then call on_embedding_ on an object already being destroyed.
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
}

void XembedTrayIcon::set_visible(bool visible) { gtk_status_icon_set_visible(icon_, visible); }

bool XembedTrayIcon::visible() const { return gtk_status_icon_get_visible(icon_); }

bool XembedTrayIcon::embedded() const { return gtk_status_icon_is_embedded(icon_); }

}  // namespace platform::linux_backend

G_GNUC_END_IGNORE_DEPRECATIONS
