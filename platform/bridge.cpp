#include "platform/bridge.hpp"

#include <cstdio>

#include "platform/app.hpp"

namespace platform {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// Compares without an early exit, so the time taken does not tell how much
// of a guessed key was right.
bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Answers the bytes a channel put aside for the calling window; always
// allowed, since a page learns an id only through a channel of its own.
void take_channel_bytes(App& app, Invocation call) {
  const Json* args = std::get_if<Json>(&call.body);
  if (!args || !args->contains("id") || !(*args)["id"].is_number_unsigned()) {
    call.responder.reject("invalid args `id` for command `take`: expected an unsigned number");
    return;
  }
  auto bytes = app.channel_data().take((*args)["id"].get<std::uint64_t>(), call.window_label);
  if (!bytes) {
    call.responder.reject("no channel data with that id");
    return;
  }
  call.responder.resolve_bytes(std::move(*bytes));
}

}  // namespace

Bridge::Bridge(std::string key, AccessCheck access, std::vector<std::unique_ptr<Service>>& services,
               CommandHandler commands)
    : key_(std::move(key)), access_(std::move(access)), services_(services), commands_(std::move(commands)) {}

bool Bridge::admits(std::string_view key) const {
  if (same_key(key, key_)) return true;
  std::fputs("bridge: refused a call that carried a wrong key\n", stderr);
  return false;
}

void Bridge::dispatch(App& app, IncomingCall call) {
  if (!admits(call.key)) {
    call.responder.abandon();
    return;
  }

  Invocation invocation{.command = std::move(call.command),
                        .body = std::move(call.body),
                        .headers = std::move(call.headers),
                        .window_label = std::move(call.window_label),
                        .origin = call.origin,
                        .responder = std::move(call.responder)};

  if (!invocation.command.starts_with(plugin_prefix)) {
    // The host's own commands are not in the permission table; they answer
    // only the app's own page in its one window.
    if (invocation.window_label != host_command_window || invocation.origin != Origin::local) {
      invocation.responder.reject("Command " + invocation.command + " not found");
      return;
    }
    commands_(app, std::move(invocation));
    return;
  }

  const std::string key = invocation.command;
  if (key == channel_take_command) {
    take_channel_bytes(app, std::move(invocation));
    return;
  }
  if (auto allowed = access_(app, key, invocation.window_label, invocation.origin); !allowed) {
    invocation.responder.reject(std::move(allowed.error()));
    return;
  }
  const std::string_view rest = std::string_view(key).substr(plugin_prefix.size());
  const auto bar = rest.find('|');
  const std::string_view service_name = rest.substr(0, bar);
  for (auto& service : services_) {
    if (bar != std::string_view::npos && service->name() == service_name) {
      invocation.command = std::string(rest.substr(bar + 1));
      service->invoke(app, std::move(invocation));
      return;
    }
  }
  invocation.responder.reject("Command " + key + " not found");
}

}  // namespace platform
