#pragma once

#include "src/lib/credentials/credential_store.hpp"

namespace host {

// Generic credentials kept by the desktop's Secret Service (libsecret), one
// item per target name in the default collection: the target name, user name
// and alias as attributes, the comment as the label, the blob as the secret.
// A service that cannot be reached or unlocked fails with
// error_no_such_logon_session.
class SecretServiceCredentialStore final : public CredentialStore {
 public:
  std::expected<GenericCredential, PlatformError> read(std::string_view target_name) override;
  std::expected<void, PlatformError> write(const GenericCredential& credential) override;
  std::expected<void, PlatformError> remove(std::string_view target_name) override;
};

}  // namespace host
