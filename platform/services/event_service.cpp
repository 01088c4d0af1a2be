/*
 * Keeps the list of page listeners and sends them focus changes over their channels. `invoke`
 * checks the event name, target and handler in turn and stores a listener only when all have
 * passed, so a refused call leaves the list as it was. `on_window_event` either emits to the
 * matching listeners or drops those whose page has gone.
 */
#include "platform/services/event_service.hpp"

#include <algorithm>

#include "config/access_check.hpp"
#include "platform/app.hpp"
#include "platform/services/arguments.hpp"
#include "platform/window.hpp"

namespace platform {
namespace {

bool valid_event_name(std::string_view name) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  };
  return !name.empty() && std::ranges::all_of(name, allowed);
}

}  // namespace

void EventService::invoke(App& app, Invocation call) {
  auto& responder = call.responder;
  const Arguments args(call);
  if (call.command != "listen" && call.command != "unlisten") {
    return responder.reject(config::command_not_found("plugin:event|" + call.command));
  }
  auto event = args.text("event");
  if (!event) return responder.reject(event.error());
  if (!valid_event_name(*event)) {
    return responder.reject(args.invalid(
        "event", "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  }

  if (call.command == "unlisten") {
    auto id = args.id("eventId");
    if (!id) return responder.reject(id.error());
    // Both the id and the event must match. A pair that matches nothing removes nothing and still
    // resolves, so repeating an unlisten succeeds.
    std::erase_if(listeners_, [&](const Listener& listener) { return listener.id == *id && listener.event == *event; });
    return responder.resolve(nullptr);
  }

  auto target = args.object("target");
  if (!target) return responder.reject(target.error());
  const auto kind_member = (*target)->find("kind");
  // A kind that is missing or not a string matches neither accepted kind and ends in the refusal
  // below.
  const std::string kind =
      kind_member != (*target)->end() && kind_member->is_string() ? kind_member->get<std::string>() : "";
  std::optional<std::string> window;
  if (kind == "Window") {
    const auto label = (*target)->find("label");
    if (label == (*target)->end() || !label->is_string()) {
      return responder.reject(args.invalid("target", "a window target needs a label"));
    }
    window = label->get<std::string>();
  } else if (kind != "Any") {
    return responder.reject(args.invalid("target", "expected the kind \"Window\" or \"Any\""));
  }
  const Json* handler = args.find("handler");
  auto channel = handler ? Channel::from_argument(app, call, *handler) : std::nullopt;
  if (!channel) return responder.reject(args.invalid("handler", "expected a channel"));

  // The id is taken after the last check, so refused calls use none up. The page gets it back here
  // and passes it as `eventId` to unlisten.
  const std::uint32_t id = next_id_++;
  listeners_.push_back({id, std::move(*event), std::move(window), *channel});
  responder.resolve(id);
}

void EventService::on_window_event(Window& window, const WindowEvent& event) {
  if (const auto* focus = std::get_if<Focused>(&event)) {
    emit(focus->focused ? focus_event : blur_event, window.label(), nullptr);
  } else if (std::holds_alternative<Destroyed>(event) || std::holds_alternative<PageLoadStarted>(event)) {
    // The page that listened is gone.
    std::erase_if(listeners_, [&](const Listener& listener) {
      // Compares the window that holds the channel, not the target. If window "a" listens to
      // window "b", the listener goes when "a" loads a new page and stays when "b" is destroyed.
      return listener.channel.window_label() == window.label();
    });
  }
}

void EventService::emit(std::string_view event, const std::string& window_label, const Json& payload) const {
  for (const auto& listener : listeners_) {
    // A listener targeting "main" skips a focus event from "side"; one without a target label
    // receives it from both.
    if (listener.event != event || (listener.window && *listener.window != window_label)) continue;
    listener.channel.send({{"event", event}, {"id", listener.id}, {"payload", payload}});
  }
}

}  // namespace platform
