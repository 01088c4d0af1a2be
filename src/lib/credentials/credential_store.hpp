#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "src/lib/credentials/secret_bytes.hpp"

namespace host {

// Codes of the operating system's credential manager that callers tell apart.
inline constexpr std::uint32_t error_not_found = 1168;
inline constexpr std::uint32_t error_no_such_logon_session = 1312;

// One generic credential as the credential manager keeps it. Texts are UTF-8
// here; each store converts them to what its platform takes.
struct GenericCredential {
  std::string target_name;
  std::string user_name;
  std::string comment;
  std::string target_alias;
  SecretBytes blob;
};

// A failed credential-manager call: its code and the platform's text for it.
struct PlatformError {
  std::uint32_t code = 0;
  std::string text;
};

// The operating system's credential manager: one generic credential per
// target name. A missing credential fails with error_not_found, an
// unreachable or locked store with error_no_such_logon_session.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  virtual std::expected<GenericCredential, PlatformError> read(std::string_view target_name) = 0;
  // Creates the credential or replaces the one with the same target name,
  // every field included.
  virtual std::expected<void, PlatformError> write(const GenericCredential& credential) = 0;
  virtual std::expected<void, PlatformError> remove(std::string_view target_name) = 0;
};

}  // namespace host
