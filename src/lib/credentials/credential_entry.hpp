#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "src/lib/credentials/credential_store_error.hpp"

namespace host {

// The service under which the host keeps its credentials.
inline constexpr std::string_view credential_service = "tessaloom";

// Ends every comment; its 16 characters count against the comment limit.
inline constexpr std::string_view credential_version_mark = "(tessaloom v1.0)";
static_assert(credential_version_mark.size() == 16);

// Platform limits, in bytes of UTF-8.
inline constexpr std::size_t user_name_limit = 513;
inline constexpr std::size_t comment_limit = 256;

// Where one key's value lives in the credential store.
struct CredentialEntry {
  std::string user_name;     // the key
  std::string target_name;   // key + "." + service
  std::string target_alias;  // always empty
  std::string comment;       // key@service:target (version mark)
};

// Fails with a too-long error when the user name or the comment exceeds its
// limit, tested in that order, or with a bad-encoding error for a key that is
// not valid UTF-8.
std::expected<CredentialEntry, CredentialStoreError> make_credential_entry(std::string_view service,
                                                                           std::string_view key);

}  // namespace host
