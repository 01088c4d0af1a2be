#pragma once

#include "platform/app.hpp"
#include "platform/window.hpp"
#include "platform/window_event.hpp"

namespace host {

// Turns a close request on any window into hiding it; while no tray host
// could show it again, into an orderly exit with status 0.
void hide_on_close(platform::App& app, platform::Window& window, const platform::WindowEvent& event);

}  // namespace host
