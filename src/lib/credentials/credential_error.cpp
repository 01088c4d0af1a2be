/*
 * Reduces the store's error kinds to the two the page can tell apart and puts the kind's name
 * before the message.
 */
#include "src/lib/credentials/credential_error.hpp"

#include <utility>

namespace host {

CredentialError credential_error_from(const CredentialStoreError& error) {
  const auto kind = error.kind == CredentialStoreError::Kind::NoEntry
                        ? CredentialError::Kind::NoEntry
                        : CredentialError::Kind::UnknownKeyringError;
  return {kind, error.message};
}

std::string to_text(const CredentialError& error) {
  switch (error.kind) {
    case CredentialError::Kind::NoEntry: return "NO_ENTRY: " + error.message;
    case CredentialError::Kind::UnknownKeyringError: return "UNKNOWN_KEYRING_ERROR: " + error.message;
  }
  // A new kind needs its own case above; reaching this line is undefined behaviour.
  std::unreachable();
}

}  // namespace host
