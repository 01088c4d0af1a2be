#include "platform/linux/linux_tray_icon.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/linux/dbus_tray_menu.hpp"
#include "platform/linux/status_notifier_item.hpp"
#include "platform/linux/tray_menu.hpp"
#include "platform/linux/xembed_tray_icon.hpp"
#include "platform/linux/xembed_tray_owner.hpp"

namespace platform::linux_backend {
namespace {

using Registration = StatusNotifierItem::Registration;

bool on_x11() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

}  // namespace

LinuxTrayIcon::LinuxTrayIcon(const TrayIconOptions& options, TrayHost& host) : id_(options.id), host_(host) {
  const auto choose = [&host](const std::string& id) { host.on_menu_event(MenuEvent{id}); };
  dbus_menu_ = std::make_unique<DbusTrayMenu>(options.menu.value_or(Menu{}), choose);
  // A status icon, and a menu opened by the app itself, exist only on X11:
  // on another display a menu needs a window of the app to open from, and
  // panels there show the menu from the bus.
  if (on_x11()) {
    if (options.menu) menu_ = std::make_unique<TrayMenu>(*options.menu, choose);
    xembed_ = std::make_unique<XembedTrayIcon>(options, host, menu_.get(), [this] { follow_desktop(); });
  }
  item_ = StatusNotifierItem::create(
      g_get_prgname() ? g_get_prgname() : options.id, options.icon, DbusTrayMenu::object_path,
      {.activate = [this](int x, int y) { deliver_click(MouseButton::left, x, y, false); },
       .secondary_activate = [this](int x, int y) { deliver_click(MouseButton::middle, x, y, false); },
       .context_menu = [this](int x, int y) { ask_for_menu(x, y); },
       .registration_changed = [this] { follow_desktop(); }});
  // A watcher that owns its name is asked to take the item, and whether it
  // has a host: the presence is known once it answers, or once the wait is
  // over.
  if (item_ && item_->registration() == Registration::asked) {
    start_wait_ = g_timeout_add(
        StatusNotifierItem::answer_wait_ms,
        [](gpointer data) -> gboolean {
          auto& icon = *static_cast<LinuxTrayIcon*>(data);
          icon.start_wait_ = 0;
          icon.follow_desktop();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  const auto presence = place();
  if (!start_wait_) reported_ = presence;
}

LinuxTrayIcon::~LinuxTrayIcon() {
  if (start_wait_) g_source_remove(start_wait_);
}

// A panel's request arrives as a click: the button goes down, then up, at
// the position the panel gives. The menu opens between the two, as it does
// on a press of the X11 icon.
void LinuxTrayIcon::deliver_click(MouseButton button, int x, int y, bool pop_up_menu) {
  const auto deliver = [&](ButtonState state) {
    TrayIconEvent event;
    event.id = id_;
    event.position = {static_cast<double>(x), static_cast<double>(y)};
    event.kind = TrayClick{button, state};
    host_.on_tray_icon_event(std::move(event));
  };
  deliver(ButtonState::down);
  if (pop_up_menu && menu_) menu_->pop_up_at(x, y);
  deliver(ButtonState::up);
}

// A request while the menu is up is one the menu already answers, however
// many a panel sends: it is ignored, click and all.
void LinuxTrayIcon::ask_for_menu(int x, int y) {
  if (menu_ && menu_->is_open()) return;
  deliver_click(MouseButton::right, x, y, true);
}

TrayHostPresence LinuxTrayIcon::place() {
  const bool listed = item_ && item_->registration() == Registration::taken;
  const bool xembed_wanted = !listed && !start_wait_;
  if (xembed_ && xembed_->visible() != xembed_wanted) xembed_->set_visible(xembed_wanted);
  const bool embedded = xembed_ && xembed_->visible() && (xembed_->embedded() || xembed_tray_owned());
  return listed || embedded ? TrayHostPresence::present : TrayHostPresence::absent;
}

void LinuxTrayIcon::follow_desktop() {
  if (start_wait_) {
    if (item_->registration() == Registration::asked) return;
    // The watcher answered, or went, before the wait was over.
    g_source_remove(start_wait_);
    start_wait_ = 0;
  }
  const auto presence = place();
  if (presence == reported_) return;
  reported_ = presence;
  host_.on_tray_host_presence(presence);
}

}  // namespace platform::linux_backend
