#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "src/lib/credentials/credential_entry.hpp"
#include "src/lib/credentials/credential_store.hpp"
#include "src/lib/credentials/credential_store_error.hpp"

namespace host {

// Largest value, in bytes of UTF-16 (1,280 code units).
inline constexpr std::size_t value_limit = 2560;

// One text kept under an entry, stored as UTF-16LE. Each call makes at most
// one call of the credential store.
std::expected<std::string, CredentialStoreError> read_credential_text(CredentialStore& store,
                                                                      const CredentialEntry& entry);
std::expected<void, CredentialStoreError> write_credential_text(CredentialStore& store,
                                                                const CredentialEntry& entry,
                                                                std::string_view value);
std::expected<void, CredentialStoreError> delete_credential(CredentialStore& store,
                                                            const CredentialEntry& entry);

}  // namespace host
