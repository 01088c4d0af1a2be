/*
 * Carries out the greeting and the three credential commands. Each credential command first builds
 * the entry for its key and returns early if that fails, so a refused key never reaches the store.
 * Errors of either stage go through credential_error_from, which leaves the caller one error type
 * to handle.
 */
#include "src/lib/commands/host_commands.hpp"

#include <type_traits>
#include <utility>

#include "src/lib/credentials/credential_entry.hpp"
#include "src/lib/credentials/credential_text.hpp"

namespace host {
namespace {

// T is void for set and delete, where there is no value to move; if constexpr drops the other
// branch, which would not compile for void.
template <class T>
std::expected<T, CredentialError> with_credential_error(std::expected<T, CredentialStoreError> result) {
  if (!result) return std::unexpected(credential_error_from(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace

std::string greet(std::string_view name) {
  return "Hello, " + std::string(name) + "! You've been greeted from C++!";
}

std::expected<std::string, CredentialError> get_entry(CredentialStore& store, std::string_view key) {
  const auto entry = make_credential_entry(credential_service, key);
  if (!entry) return std::unexpected(credential_error_from(entry.error()));
  return with_credential_error(read_credential_text(store, *entry));
}

std::expected<void, CredentialError> set_entry(CredentialStore& store, std::string_view key,
                                               std::string_view value) {
  const auto entry = make_credential_entry(credential_service, key);
  if (!entry) return std::unexpected(credential_error_from(entry.error()));
  return with_credential_error(write_credential_text(store, *entry, value));
}

std::expected<void, CredentialError> delete_entry(CredentialStore& store, std::string_view key) {
  const auto entry = make_credential_entry(credential_service, key);
  if (!entry) return std::unexpected(credential_error_from(entry.error()));
  return with_credential_error(delete_credential(store, *entry));
}

}  // namespace host
