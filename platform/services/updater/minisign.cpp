/*
 * Checks a signature file against a public-key file with libsodium. Both arrive as Base64 text and
 * are decoded twice: the outer layer gives the file's text, and the packet lines inside it are
 * Base64 again. The parsed key and signature then meet in the entry function, which compares key
 * ids, checks the signature of the payload and last the global signature. The first step that
 * fails ends the check with its error text.
 */
#include "platform/services/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t key_id_bytes = 8;
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Succeeds only when the whole text is Base64 of the standard alphabet with its padding; one stray
// character makes the result empty.
std::optional<Bytes> decode_base64(std::string_view text) {
  // Room for three bytes per four characters, plus three for a rest: 10 characters get 9 bytes,
  // more than they can decode to.
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops early at a foreign
  // character, so the end has to be compared with the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The file's lines, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // A final "\n" adds no empty line: "a\nb\n" gives two lines. The exact line counts tested by
    // the readers rely on this.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// A view, not a copy: the bytes must outlive it and the lines cut from it.
std::string_view as_text(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

struct PublicKey {
  std::array<std::uint8_t, key_id_bytes> id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
  // Chooses what the signature is tested against: the payload's digest when true, the payload
  // itself when false.
  bool prehashed = false;
  std::array<std::uint8_t, key_id_bytes> key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

std::expected<PublicKey, std::string> read_public_key(std::string_view base64) {
  const auto file = decode_base64(base64);
  if (!file) return std::unexpected("The public key could not be decoded as Base64");
  const auto lines = lines_of(as_text(*file));
  // The untrusted comment needs its prefix, but its text is dropped; no signature covers it.
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) {
    return std::unexpected(std::string(minisign_invalid_encoding));
  }
  const auto packet = decode_base64(lines[1]);
  PublicKey key;
  // The packet is 2 algorithm bytes, 8 of key id and 32 of key, 42 in all. The size test comes
  // first so that the two index reads and the copies below stay in range.
  if (!packet || packet->size() != 2 + key.id.size() + key.key.size() || (*packet)[0] != 'E' || (*packet)[1] != 'd') {
    return std::unexpected(std::string(minisign_invalid_encoding));
  }
  std::copy_n(packet->begin() + 2, key.id.size(), key.id.begin());
  std::copy_n(packet->begin() + 2 + key.id.size(), key.key.size(), key.key.begin());
  return key;
}

std::expected<Signature, std::string> read_signature(std::string_view base64) {
  const auto file = decode_base64(base64);
  if (!file) return std::unexpected("The signature could not be decoded as Base64");
  const auto lines = lines_of(as_text(*file));
  const auto invalid = std::unexpected(std::string(minisign_invalid_encoding));
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
    return invalid;
  }
  Signature signature;
  const auto packet = decode_base64(lines[1]);
  // Here the packet is 2 + 8 + 64 = 74 bytes, which the copies below depend on.
  if (!packet || packet->size() != 2 + signature.key_id.size() + signature.signature.size()) return invalid;
  const std::string_view algorithm = as_text(*packet).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return invalid;
  signature.prehashed = algorithm == "ED";
  std::copy_n(packet->begin() + 2, signature.key_id.size(), signature.key_id.begin());
  std::copy_n(packet->begin() + 2 + signature.key_id.size(), signature.signature.size(), signature.signature.begin());

  // Kept without its prefix, because the global signature is made over the comment's text alone.
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != signature.global_signature.size()) return invalid;
  std::ranges::copy(*global, signature.global_signature.begin());
  return signature;
}

bool valid(std::span<const std::uint8_t, crypto_sign_BYTES> signature, std::span<const std::uint8_t> message,
           const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.key.data()) == 0;
}

}  // namespace

std::expected<void, std::string> verify_minisign(std::span<const std::uint8_t> payload, std::string_view public_key,
                                                 std::string_view signature_text) {
  // libsodium returns 1 when it is already set up, so only a negative result is a failure and
  // repeated calls are fine.
  if (sodium_init() < 0) return std::unexpected("the signature library could not be set up");
  const auto key = read_public_key(public_key);
  if (!key) return std::unexpected(key.error());
  const auto signature = read_signature(signature_text);
  if (!signature) return std::unexpected(signature.error());
  // Comparing ids first gives a wrong key its own error text instead of a failed verification.
  if (signature->key_id != key->id) return std::unexpected(std::string(minisign_other_key));

  // Declared outside the branch because signed_bytes may point into it until the check below. The
  // full 64 bytes matter: BLAKE2b with another output length gives a different hash, not a
  // shortened one.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> signed_bytes = payload;
  if (signature->prehashed) {
    crypto_generichash(digest.data(), digest.size(), payload.data(), payload.size(), nullptr, 0);
    signed_bytes = digest;
  }
  if (!valid(signature->signature, signed_bytes, *key)) {
    return std::unexpected(std::string(minisign_verification_failed));
  }

  // The global signature covers the signature and the trusted comment.
  Bytes global_message(signature->signature.begin(), signature->signature.end());
  // The order is fixed: the 64 signature bytes, then the comment, with nothing between them.
  global_message.insert(global_message.end(), signature->trusted_comment.begin(), signature->trusted_comment.end());
  if (!valid(signature->global_signature, global_message, *key)) {
    return std::unexpected(std::string(minisign_verification_failed));
  }
  return {};
}

}  // namespace platform
