#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "src/lib/credentials/credential_store.hpp"

namespace host {

// Why reading, writing or deleting a credential failed. The message never
// holds the credential's value.
struct CredentialStoreError {
  enum class Kind { NoEntry, NoStorageAccess, PlatformFailure, BadEncoding, TooLong };

  Kind kind;
  std::string message;

  friend bool operator==(const CredentialStoreError&, const CredentialStoreError&) = default;
};

CredentialStoreError store_error_from(const PlatformError& error);
CredentialStoreError bad_encoding_error();
CredentialStoreError too_long_error(std::string_view attribute, std::size_t limit);

}  // namespace host
