#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/services/updater/installer_command.hpp"
#include "platform/services/updater/update_archive.hpp"

namespace platform {

// The system an update is for: it decides which installers are taken.
enum class UpdateTarget {
  windows,  // ".exe" and ".msi" files
  linux,    // ELF programs
};

struct InstallerFile {
  InstallerKind kind;
  std::filesystem::path path;
};

// Where and under which names the installer is written.
struct InstallerNames {
  std::filesystem::path temp_root;  // the system's temporary folder
  std::string product_name;         // "Tessaloom"
  std::string version;              // the offered version
};

// Writes a verified update where its installer can be started: a new folder
// "<name>-<version>-updater-XXXXXX" in the temporary folder, and in it the
// installer "<name>-<version>-installer" with ".exe" or ".msi" (a Linux
// program has no extension and mode 0700), or the archive's files, of which
// the first in directory order that fits the target is taken (an archive
// past `archive_limits` fails, and what it wrote is removed with the
// folder). A payload that is neither an archive nor an installer for the
// target fails with "invalid updater binary format", before anything is
// written.
std::expected<InstallerFile, std::string> write_installer(std::span<const std::uint8_t> payload, UpdateTarget target,
                                                          const InstallerNames& names,
                                                          const ArchiveLimits& archive_limits);

// The first file of `folder`, in directory order, that is an installer for
// the target: by extension "exe" or "msi" for Windows, by its first bytes
// (ELF) for Linux. Fails with "binary for the current target not found in
// the archive".
std::expected<InstallerFile, std::string> find_installer(const std::filesystem::path& folder, UpdateTarget target);

}  // namespace platform
