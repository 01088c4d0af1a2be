/*
 * Classifies a payload by its leading bytes alone: the signatures are tried in turn and the first
 * match gives the kind.
 */
#include "platform/services/updater/update_payload.hpp"

#include <algorithm>
#include <initializer_list>

namespace platform {
namespace {

bool starts_with(std::span<const std::uint8_t> payload, std::initializer_list<std::uint8_t> magic) {
  // The size is tested first because first() needs that many bytes. A payload of two bytes, 7F 45,
  // fails here and ends as unknown, as an empty one does.
  return payload.size() >= magic.size() && std::ranges::equal(payload.first(magic.size()), magic);
}

}  // namespace

PayloadKind payload_kind(std::span<const std::uint8_t> payload) {
  if (starts_with(payload, {0x50, 0x4B, 0x03, 0x04}) || starts_with(payload, {0x50, 0x4B, 0x05, 0x06}) ||
      starts_with(payload, {0x50, 0x4B, 0x07, 0x08}) ||
      starts_with(payload, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) {
    return PayloadKind::zip;
  }
  if (starts_with(payload, {0x4D, 0x5A})) return PayloadKind::executable;
  if (starts_with(payload, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PayloadKind::windows_installer;
  if (starts_with(payload, {0x7F, 0x45, 0x4C, 0x46})) return PayloadKind::linux_program;
  return PayloadKind::unknown;
}

}  // namespace platform
