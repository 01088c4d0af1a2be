#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "src/lib/credentials/credential_error.hpp"
#include "src/lib/credentials/credential_store.hpp"

namespace host {

// The host's own commands, once their arguments are taken. Each credential
// command makes a fresh entry for the key and at most one store call.
std::string greet(std::string_view name);
std::expected<std::string, CredentialError> get_entry(CredentialStore& store, std::string_view key);
std::expected<void, CredentialError> set_entry(CredentialStore& store, std::string_view key,
                                               std::string_view value);
std::expected<void, CredentialError> delete_entry(CredentialStore& store, std::string_view key);

}  // namespace host
