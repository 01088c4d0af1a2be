#include "src/lib/hide_on_close.hpp"

#include "base/fatal.hpp"

namespace host {

void hide_on_close(platform::Window& window, const platform::WindowEvent& event) {
  const auto* close = std::get_if<platform::CloseRequested>(&event);
  if (!close) return;
  base::expect(window.hide());
  close->prevent_close();
}

}  // namespace host
