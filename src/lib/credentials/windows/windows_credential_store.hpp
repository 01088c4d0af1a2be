#pragma once

#include "src/lib/credentials/credential_store.hpp"

namespace host {

// The Windows Credential Manager: generic credentials of the signed-in user,
// persisted for the enterprise.
class WindowsCredentialStore final : public CredentialStore {
 public:
  std::expected<GenericCredential, PlatformError> read(std::string_view target_name) override;
  std::expected<void, PlatformError> write(const GenericCredential& credential) override;
  std::expected<void, PlatformError> remove(std::string_view target_name) override;
};

}  // namespace host
