#pragma once

#include "platform/window.hpp"
#include "platform/window_event.hpp"

namespace host {

// Turns a close request on any window into hiding it.
void hide_on_close(platform::Window& window, const platform::WindowEvent& event);

}  // namespace host
