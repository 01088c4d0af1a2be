#include "src/lib/hide_on_close.hpp"

#include "base/fatal.hpp"

namespace host {

void hide_on_close(platform::App& app, platform::Window& window, const platform::WindowEvent& event) {
  const auto* close = std::get_if<platform::CloseRequested>(&event);
  if (!close) return;
  if (app.tray_host_presence() == platform::TrayHostPresence::absent) {
    // Hidden, the window could never be shown again: closing it ends the
    // app the orderly way, as "Quit" does.
    app.exit(0);
  } else {
    base::expect(window.hide());
  }
  close->prevent_close();
}

}  // namespace host
