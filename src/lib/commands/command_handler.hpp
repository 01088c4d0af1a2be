#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/lib/commands/command_body.hpp"
#include "src/lib/credentials/credential_store.hpp"

namespace host {

// Runs one of the host's own commands, `greet`, `get_entry`, `set_entry` or
// `delete_entry`, matched byte for byte. Gives the answer for the page (the
// greeting, the stored text, or null) or its failure text: an argument error,
// a credential error ("NO_ENTRY: ..." or "UNKNOWN_KEYRING_ERROR: ..."), or
// "Command <name> not found" for any other name.
std::expected<nlohmann::json, std::string> command_handler(std::string_view name, const CommandBody& body,
                                                           CredentialStore& store);

}  // namespace host
