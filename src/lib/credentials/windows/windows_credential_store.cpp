/*
 * Maps the store's three operations onto the Win32 credential calls, for generic credentials only.
 * Names and other texts are UTF-8 outside and UTF-16 inside: wide() converts on the way in and
 * refuses malformed text, narrow() converts on the way out. The blob passes through as bytes.
 * Every failure, including a failed conversion, is reported through the thread's last error, so
 * last_error() has to be called before any other Windows call.
 */
#include "src/lib/credentials/windows/windows_credential_store.hpp"

#include <windows.h>
#include <wincred.h>

#include <memory>
#include <optional>
#include <string>

#include "src/lib/credentials/windows_error_text.hpp"

namespace host {
namespace {

// Read at once after the failed call, before anything can change it.
PlatformError last_error() {
  const DWORD code = GetLastError();
  return {code, windows_error_text(code)};
}

// Nothing when the text is not valid UTF-8; the last error then tells why.
std::optional<std::wstring> wide(std::string_view utf8) {
  // MultiByteToWideChar reports a length of zero as an error, whereas an empty text is valid here.
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // Without an output buffer the call only counts the units. The length is explicit, so the count
  // includes no terminator; std::wstring supplies its own.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (units == 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, text.data(), units);
  return text;
}

// A null pointer, as an unset field of a record may hold, becomes an empty string.
std::string narrow(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  // The length -1 means "up to the terminator" and counts it as well: L"ab" gives 3, and the last
  // byte is dropped below.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.pop_back();  // the terminator
  return utf8;
}

// CredReadW returns the record and the data it points to in one block, which has to be released
// with CredFree.
struct CredentialRelease {
  void operator()(CREDENTIALW* record) const { CredFree(record); }
};

}  // namespace

std::expected<GenericCredential, PlatformError> WindowsCredentialStore::read(std::string_view target_name) {
  const auto target = wide(target_name);
  if (!target) return std::unexpected(last_error());
  CREDENTIALW* raw = nullptr;
  if (!CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &raw)) return std::unexpected(last_error());
  // Takes ownership only after a successful read, so the record is released on every later path.
  const std::unique_ptr<CREDENTIALW, CredentialRelease> record(raw);

  GenericCredential credential{
      .target_name = narrow(record->TargetName),
      .user_name = narrow(record->UserName),
      .comment = narrow(record->Comment),
      .target_alias = narrow(record->TargetAlias),
      .blob = {},
  };
  if (record->CredentialBlobSize > 0) {
    const BYTE* blob = record->CredentialBlob;
    credential.blob.assign(blob, blob + record->CredentialBlobSize);
    // The copy is made first; the wipe then keeps the secret out of the memory that CredFree gives
    // back.
    wipe(record->CredentialBlob, record->CredentialBlobSize);
  }
  return credential;
}

std::expected<void, PlatformError> WindowsCredentialStore::write(const GenericCredential& credential) {
  // The record below only borrows pointers into these strings and the credential's blob, so they
  // must stay alive and unchanged until CredWriteW has returned.
  auto target = wide(credential.target_name);
  if (!target) return std::unexpected(last_error());
  auto comment = wide(credential.comment);
  if (!comment) return std::unexpected(last_error());
  auto alias = wide(credential.target_alias);
  if (!alias) return std::unexpected(last_error());
  auto user = wide(credential.user_name);
  if (!user) return std::unexpected(last_error());

  CREDENTIALW record{};
  record.Flags = 0;
  record.Type = CRED_TYPE_GENERIC;
  record.TargetName = target->data();
  record.Comment = comment->data();
  record.LastWritten = FILETIME{};
  record.CredentialBlobSize = static_cast<DWORD>(credential.blob.size());
  // The field is declared non-const, but CredWriteW only reads from it.
  record.CredentialBlob = const_cast<BYTE*>(credential.blob.data());
  record.Persist = CRED_PERSIST_ENTERPRISE;
  record.AttributeCount = 0;
  record.Attributes = nullptr;
  record.TargetAlias = alias->data();  // an empty string, not null
  record.UserName = user->data();
  // An existing generic credential with the same target name is replaced.
  if (!CredWriteW(&record, 0)) return std::unexpected(last_error());
  return {};
}

std::expected<void, PlatformError> WindowsCredentialStore::remove(std::string_view target_name) {
  const auto target = wide(target_name);
  if (!target) return std::unexpected(last_error());
  // Deleting a name that is not stored is an error of the call, not a silent success.
  if (!CredDeleteW(target->c_str(), CRED_TYPE_GENERIC, 0)) return std::unexpected(last_error());
  return {};
}

}  // namespace host
