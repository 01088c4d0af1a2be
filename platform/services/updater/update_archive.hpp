#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace platform {

// Extracts a ZIP archive held in memory into `folder`, which exists and is
// empty. Only plain files and folders are written; an entry that is a link
// or a device, or whose name is absolute or climbs out with "..", fails the
// whole extraction ("/" and "\" both count as separators). So do files
// that together take more than `max_bytes`: "the archive unpacks to more
// than <max_bytes> bytes (at its entry `<name>`)", found from the size an
// entry declares before it is written, and from its bytes while they are
// written. What a failed extraction wrote stays for the caller to remove.
std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive,
                                             const std::filesystem::path& folder, std::uint64_t max_bytes);

}  // namespace platform
