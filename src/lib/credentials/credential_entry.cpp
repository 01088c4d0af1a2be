/*
 * Derives from a service and a key the names under which one value is stored, and refuses a key
 * that breaks a platform limit or is not valid text.
 */
#include "src/lib/credentials/credential_entry.hpp"

#include "src/lib/credentials/utf16_blob.hpp"

namespace host {

std::expected<CredentialEntry, CredentialStoreError> make_credential_entry(std::string_view service,
                                                                           std::string_view key) {
  CredentialEntry entry;
  entry.user_name = key;
  entry.target_name = std::string(key) + "." + std::string(service);
  entry.comment = std::string(key) + "@" + std::string(service) + ":" + entry.target_name + " " +
                  std::string(credential_version_mark);

  if (entry.user_name.size() > user_name_limit) {
    return std::unexpected(too_long_error("user", user_name_limit));
  }
  // With the service "tessaloom" the comment is twice the key plus 38 bytes, so it, not the user
  // name, sets the effective bound of 109 bytes.
  if (entry.comment.size() > comment_limit) {
    return std::unexpected(too_long_error("comment", comment_limit));
  }
  // Encoded only to find out whether the key is valid UTF-8; the result is dropped.
  if (!encode_utf16le(key)) return std::unexpected(bad_encoding_error());
  return entry;
}

}  // namespace host
