/*
 * Builds the tray icon and holds the handlers that setup_tray registers on it. They receive menu
 * choices, icon events and news of the tray host, and reach the window by looking up "main" at
 * each event, doing nothing to it if there is none. Clicks and both tray host handlers share
 * show_and_focus, so the window comes up the same way in each case.
 */
#include "src/lib/tray.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/fatal.hpp"
#include "src/lib/menu_id_text.hpp"

namespace host {
namespace {

// Used both to build the menu item and to recognise its event, so the two cannot drift apart.
constexpr std::string_view quit_id = "quit";

// Without a standard output the line is dropped; any other failure is fatal.
void write_line(const std::string& line) {
  // write may take only part of the line: if 15 of 40 bytes go out, the loop carries on with the
  // other 25.
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0) {
      // A signal interrupted the call before any byte was written, so the same rest is tried
      // again.
      if (errno == EINTR) continue;
      if (errno == EBADF) return;
      base::fatal(std::string("failed printing to stdout: ") + std::strerror(errno));
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Does not check whether the window is visible already; a caller that must leave a shown window
// alone checks first.
void show_and_focus(platform::Window& window) {
  base::expect(window.set_resizable(true));
  base::expect(window.set_decorations(true));
  base::expect(window.show());
  base::expect(window.set_focus());
}

}  // namespace

platform::Result<> setup_tray(platform::App& app) {
  platform::MenuItem quit{.id = std::string(quit_id), .text = "Quit", .enabled = true, .accelerator = {}};
  platform::Menu menu{.items = {std::move(quit)}};

  platform::TrayIconOptions options;
  options.id = app.next_tray_icon_id();
  const auto& icon = app.context().default_window_icon;
  if (!icon) base::fatal("the application has no default window icon");
  options.icon = *icon;
  options.menu = std::move(menu);
  // Keeps the menu from opening on a left click, which on_tray_click uses to show the window.
  options.menu_on_left_click = false;
  options.on_menu_event = on_tray_menu_event;
  options.on_tray_icon_event = on_tray_click;
  options.on_tray_host_at_start = on_tray_host_at_start;
  options.on_tray_host_presence = on_tray_host_change;
  return app.build_tray_icon(std::move(options));
}

void on_tray_host_at_start(platform::App& app, platform::TrayHostPresence presence) {
  // Without a tray host nothing could ever show the window: it is shown now.
  if (presence == platform::TrayHostPresence::present) return;
  std::fputs("No system tray found on this desktop: the window is shown at start, since no tray icon can open it.\n",
             stderr);
  if (platform::Window* window = app.get_window("main")) show_and_focus(*window);
}

void on_tray_menu_event(platform::App& app, const platform::MenuEvent& event) {
  if (event.id == quit_id) {
    app.exit(0);
    return;
  }
  // Quoting escapes control characters, so an id that contains a newline still gives one line of
  // output.
  write_line("menu item MenuId(" + quoted_menu_id(event.id) + ") not handled\n");
}

void on_tray_click(platform::TrayIcon& tray, platform::TrayIconEvent event) {
  const auto* click = std::get_if<platform::TrayClick>(&event.kind);
  // get_if gives null for every kind other than TrayClick, so that test has to come before the
  // fields are read.
  if (!click || click->button != platform::MouseButton::left || click->state != platform::ButtonState::up) {
    return;
  }
  if (platform::Window* window = tray.app().get_window("main")) show_and_focus(*window);
}

void on_tray_host_change(platform::App& app, platform::TrayHostPresence presence) {
  if (presence == platform::TrayHostPresence::present) return;
  std::fputs("The system tray went away: the window is shown, since no tray icon can open it.\n", stderr);
  platform::Window* window = app.get_window("main");
  // A window that is already visible is left as it is, without taking the focus from what the user
  // is doing.
  if (window && !window->is_visible()) show_and_focus(*window);
}

}  // namespace host
