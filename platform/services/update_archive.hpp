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
// whole extraction ("/" and "\" both count as separators).
std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive,
                                             const std::filesystem::path& folder);

}  // namespace platform
