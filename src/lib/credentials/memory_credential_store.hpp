#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "src/lib/credentials/credential_store.hpp"

namespace host {

// A credential manager in memory that answers like the Windows one, with
// failures on demand. For tests.
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::expected<GenericCredential, PlatformError> read(std::string_view target_name) override;
  std::expected<void, PlatformError> write(const GenericCredential& credential) override;
  std::expected<void, PlatformError> remove(std::string_view target_name) override;

  // Every following call fails with this code, until this is called with nothing.
  void fail_with(std::optional<std::uint32_t> code) { failure_ = code; }

  // Stores a credential as another program might, without counting a call.
  void put(GenericCredential credential);
  // What is stored under a target name, without counting a call.
  const GenericCredential* find(std::string_view target_name) const;

  std::size_t call_count() const { return calls_; }
  std::size_t size() const { return credentials_.size(); }

 private:
  std::optional<PlatformError> injected_failure();

  std::map<std::string, GenericCredential, std::less<>> credentials_;
  std::optional<std::uint32_t> failure_;
  std::size_t calls_ = 0;
};

}  // namespace host
