/*
 * Turns text into the UTF-16LE blob of a credential and back, and maps failures of the store to
 * CredentialStoreError through store_error_from. Reading fetches by target name and then decodes,
 * so a blob that is not valid UTF-16LE fails only after the store has answered. Writing encodes
 * and measures first, so a refused value never reaches the store and the stored one stays.
 */
#include "src/lib/credentials/credential_text.hpp"

#include <utility>

#include "src/lib/credentials/utf16_blob.hpp"

namespace host {

std::expected<std::string, CredentialStoreError> read_credential_text(CredentialStore& store,
                                                                      const CredentialEntry& entry) {
  auto credential = store.read(entry.target_name);
  if (!credential) return std::unexpected(store_error_from(credential.error()));
  auto text = decode_utf16le(credential->blob);
  if (!text) return std::unexpected(bad_encoding_error());
  return std::move(*text);
}

std::expected<void, CredentialStoreError> write_credential_text(CredentialStore& store,
                                                                const CredentialEntry& entry,
                                                                std::string_view value) {
  auto blob = encode_utf16le(value);
  if (!blob) return std::unexpected(bad_encoding_error());
  // Counts encoded bytes, not characters, and the limit itself passes: 1,280 ASCII characters make
  // 2,560 bytes and are written, 1,281 make 2,562 and are refused.
  if (blob->size() > value_limit) {
    return std::unexpected(too_long_error("password encoded as UTF-16", value_limit));
  }
  const GenericCredential credential{
      .target_name = entry.target_name,
      .user_name = entry.user_name,
      .comment = entry.comment,
      .target_alias = entry.target_alias,
      .blob = std::move(*blob),
  };
  if (auto written = store.write(credential); !written) {
    return std::unexpected(store_error_from(written.error()));
  }
  return {};
}

std::expected<void, CredentialStoreError> delete_credential(CredentialStore& store,
                                                            const CredentialEntry& entry) {
  if (auto removed = store.remove(entry.target_name); !removed) {
    return std::unexpected(store_error_from(removed.error()));
  }
  return {};
}

}  // namespace host
