#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace platform {

// How much an archive may unpack to.
struct ArchiveLimits {
  // Bytes of its files and folders together; each takes a block of 4096
  // bytes at least.
  std::uint64_t max_bytes = std::uint64_t{512} << 20;
  // Its entries (files and folders) and the folders their names imply.
  std::uint64_t max_entries = 5000;
};

// Extracts a ZIP archive held in memory into `folder`, which exists and is
// empty. Only plain files and folders are written; an entry that is a link
// or a device, or whose name is absolute or climbs out with "..", fails the
// whole extraction ("/" and "\" both count as separators). So does an
// archive past either limit: "the archive holds more than <max_entries>
// files and folders (at its entry `<name>`)", or "the archive unpacks to
// more than <max_bytes> bytes (at its entry `<name>`)", found from the size
// an entry declares before it is written, and from its bytes while they are
// written. What a failed extraction wrote stays for the caller to remove.
std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive,
                                             const std::filesystem::path& folder, const ArchiveLimits& limits);

}  // namespace platform
