/*
 * Keeps credentials in a map keyed by target name and reports failures as Windows error codes with
 * their texts. Reading, writing and removing go through injected_failure first, so a call that is
 * made to fail is still counted but leaves the map untouched.
 */
#include "src/lib/credentials/memory_credential_store.hpp"

#include <utility>

#include "src/lib/credentials/windows_error_text.hpp"

namespace host {
namespace {

PlatformError windows_error(std::uint32_t code) { return {code, windows_error_text(code)}; }

}  // namespace

std::optional<PlatformError> MemoryCredentialStore::injected_failure() {
  ++calls_;
  if (!failure_) return std::nullopt;
  return windows_error(*failure_);
}

std::expected<GenericCredential, PlatformError> MemoryCredentialStore::read(std::string_view target_name) {
  if (auto failure = injected_failure()) return std::unexpected(*failure);
  const auto* credential = find(target_name);
  if (!credential) return std::unexpected(windows_error(error_not_found));
  return *credential;
}

std::expected<void, PlatformError> MemoryCredentialStore::write(const GenericCredential& credential) {
  if (auto failure = injected_failure()) return std::unexpected(*failure);
  put(credential);
  return {};
}

std::expected<void, PlatformError> MemoryCredentialStore::remove(std::string_view target_name) {
  if (auto failure = injected_failure()) return std::unexpected(*failure);
  const auto found = credentials_.find(target_name);
  if (found == credentials_.end()) return std::unexpected(windows_error(error_not_found));
  credentials_.erase(found);
  return {};
}

void MemoryCredentialStore::put(GenericCredential credential) {
  // Copied before the move: the key must not refer to a string inside the record that the same
  // call moves from.
  const std::string target_name = credential.target_name;
  credentials_.insert_or_assign(target_name, std::move(credential));
}

// The pointer leads into the map. It stays valid until that credential is removed, and a later put
// under the same name changes the record it points to.
const GenericCredential* MemoryCredentialStore::find(std::string_view target_name) const {
  const auto found = credentials_.find(target_name);
  return found == credentials_.end() ? nullptr : &found->second;
}

}  // namespace host
