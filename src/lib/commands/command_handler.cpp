/*
 * Matches the command's name, takes its arguments from the body in a fixed order and runs the
 * command on the store. The first argument that fails ends the call, so the store is not reached
 * with part of the arguments. Credential results pass through answer, which turns both outcomes
 * into what the page receives.
 */
#include "src/lib/commands/command_handler.hpp"

#include <utility>

#include "src/lib/commands/command_arguments.hpp"
#include "src/lib/commands/host_commands.hpp"

namespace host {
namespace {

constexpr std::string_view string_type = "a string";

// Success without a value still needs an answer, so it becomes JSON null.
std::expected<nlohmann::json, std::string> answer(std::expected<void, CredentialError> result) {
  if (!result) return std::unexpected(to_text(result.error()));
  return nlohmann::json(nullptr);
}

std::expected<nlohmann::json, std::string> answer(std::expected<std::string, CredentialError> result) {
  if (!result) return std::unexpected(to_text(result.error()));
  return nlohmann::json(std::move(*result));
}

}  // namespace

std::expected<nlohmann::json, std::string> command_handler(std::string_view name, const CommandBody& body,
                                                           CredentialStore& store) {
  if (name == "greet") {
    const auto who = take_string_argument(body, name, "name", "a borrowed string");
    if (!who) return std::unexpected(who.error());
    return nlohmann::json(greet(*who));
  }
  if (name == "get_entry") {
    const auto key = take_string_argument(body, name, "key", string_type);
    if (!key) return std::unexpected(key.error());
    return answer(get_entry(store, *key));
  }
  if (name == "set_entry") {
    // The key is taken before the value: {"key": 5} without a value reports the key's wrong type,
    // not the missing value.
    const auto key = take_string_argument(body, name, "key", string_type);
    if (!key) return std::unexpected(key.error());
    const auto value = take_string_argument(body, name, "value", string_type);
    if (!value) return std::unexpected(value.error());
    return answer(set_entry(store, *key, *value));
  }
  if (name == "delete_entry") {
    const auto key = take_string_argument(body, name, "key", string_type);
    if (!key) return std::unexpected(key.error());
    return answer(delete_entry(store, *key));
  }
  return std::unexpected("Command " + std::string(name) + " not found");
}

}  // namespace host
