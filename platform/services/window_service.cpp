/*
 * Carries out the page's calls to resize or hide a window. A call passes through checks of its
 * command, label and, for a resize, its size, and the first that fails answers it. Only then is
 * the window touched, and its own failure, if there is one, becomes the answer.
 */
#include "platform/services/window_service.hpp"

#include <cmath>

#include "config/access_check.hpp"
#include "platform/app.hpp"
#include "platform/services/arguments.hpp"

namespace platform {
namespace {

// {"Logical": {"width": w, "height": h}}
std::optional<LogicalSize> logical_size(const Json& value) {
  const auto logical = value.find("Logical");
  if (logical == value.end() || !logical->is_object()) return std::nullopt;
  const auto width = logical->find("width");
  const auto height = logical->find("height");
  if (width == logical->end() || height == logical->end() || !width->is_number() || !height->is_number()) {
    return std::nullopt;
  }
  LogicalSize size{width->get<double>(), height->get<double>()};
  // Zero is accepted for either side; a negative or non-finite number makes the whole size
  // invalid.
  if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 || size.height < 0) {
    return std::nullopt;
  }
  return size;
}

}  // namespace

void WindowService::invoke(App& app, Invocation call) {
  auto& responder = call.responder;
  // Tested before the arguments, so that an unknown command is reported as such even when its
  // label is missing too.
  if (call.command != "set_size" && call.command != "hide") {
    return responder.reject(config::command_not_found("plugin:window|" + call.command));
  }
  const Arguments args(call);
  auto label = args.text("label");
  if (!label) return responder.reject(label.error());
  Window* window = app.get_window(*label);
  if (!window) return responder.reject("window not found");

  // Starts as success, so a hide that is skipped for want of a tray host still answers null.
  Result<> done;
  if (call.command == "hide") {
    // Without a tray host nothing could show the window again: it stays.
    if (app.tray_host_presence() == TrayHostPresence::present) done = window->hide();
  } else {
    auto value = args.object("value");
    if (!value) return responder.reject(value.error());
    const auto size = logical_size(**value);
    if (!size) return responder.reject(args.invalid("value", "expected {\"Logical\": {\"width\", \"height\"}}"));
    done = window->set_size(*size);
  }
  if (!done) return responder.reject(done.error().message);
  responder.resolve(nullptr);
}

}  // namespace platform
