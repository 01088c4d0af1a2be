/*
 * Words the errors of the credential layer, from a platform code or for a failed limit or encoding
 * test. The conversion to the page's text only puts a prefix before these messages, so a change
 * here changes what the page receives.
 */
#include "src/lib/credentials/credential_store_error.hpp"

namespace host {

CredentialStoreError store_error_from(const PlatformError& error) {
  using Kind = CredentialStoreError::Kind;
  switch (error.code) {
    // The platform's text is dropped here, while the other branches append it.
    case error_not_found:
      return {Kind::NoEntry, "No matching entry found in secure storage"};
    case error_no_such_logon_session:
      return {Kind::NoStorageAccess, "Couldn't access platform secure storage: " + error.text};
    default:
      return {Kind::PlatformFailure, "Platform secure storage failure: " + error.text};
  }
}

CredentialStoreError bad_encoding_error() {
  return {CredentialStoreError::Kind::BadEncoding, "Data is not UTF-8 encoded"};
}

CredentialStoreError too_long_error(std::string_view attribute, std::size_t limit) {
  return {CredentialStoreError::Kind::TooLong,
          "Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
              std::to_string(limit) + " chars"};
}

}  // namespace host
