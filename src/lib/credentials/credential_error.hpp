#pragma once

#include <string>

#include "src/lib/credentials/credential_store_error.hpp"

namespace host {

// The failure of a credential command as the page sees it.
struct CredentialError {
  enum class Kind { NoEntry, UnknownKeyringError };

  Kind kind;
  std::string message;

  friend bool operator==(const CredentialError&, const CredentialError&) = default;
};

CredentialError credential_error_from(const CredentialStoreError& error);

// "NO_ENTRY: " or "UNKNOWN_KEYRING_ERROR: " followed by the message.
std::string to_text(const CredentialError& error);

}  // namespace host
