/*
 * Asks the X server who owns the tray selection of the default screen, "_NET_SYSTEM_TRAY_S0" for
 * screen 0; a missing or non-X11 display is turned away first, because the gdk_x11 calls need an
 * X11 one.
 */
#include "platform/linux/xembed_tray_owner.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

namespace platform::linux_backend {

bool xembed_tray_owned() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  const int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  const Atom atom = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
  return XGetSelectionOwner(gdk_x11_display_get_xdisplay(display), atom) != None;
}

}  // namespace platform::linux_backend
