#pragma once

#include "platform/app.hpp"
#include "platform/tray.hpp"

namespace host {

// The setup hook: builds the tray icon with its one-item menu ("Quit").
platform::Result<> setup_tray(platform::App& app);

// Once it is known whether the desktop has a tray host at start (at once,
// or a moment later): without one, says so on standard error and shows and
// focuses the window "main".
void on_tray_host_at_start(platform::App& app, platform::TrayHostPresence presence);

// Quits on "quit"; writes a line on standard output for any other item.
void on_tray_menu_event(platform::App& app, const platform::MenuEvent& event);

// Shows and focuses the window "main" when the left button is released.
void on_tray_click(platform::TrayIcon& tray, platform::TrayIconEvent event);

// When the tray host goes away, says so on standard error and shows and
// focuses the window "main" if it is hidden: nothing else could show it.
void on_tray_host_change(platform::App& app, platform::TrayHostPresence presence);

}  // namespace host
