/*
 * Turns a downloaded payload into an installer file inside a fresh temporary folder.
 * write_installer classifies the payload and refuses an unfit one before it touches the disk;
 * write_into then either unpacks a ZIP and searches it with find_installer, or writes the payload
 * out as the installer itself. On success the folder stays, since the answered path lies in it; on
 * failure it is removed with its contents.
 */
#include "platform/services/updater/update_installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/read_file.hpp"
#include "platform/services/updater/update_archive.hpp"
#include "platform/services/updater/update_payload.hpp"

namespace platform {
namespace {

constexpr std::string_view not_in_archive = "binary for the current target not found in the archive";

std::expected<std::filesystem::path, std::string> make_folder(const InstallerNames& names) {
  // mkdtemp replaces the six X in place, so the string holds the real path afterwards. Product
  // "app" in version "1.2" gives "app-1.2-updater-" and six characters.
  std::string pattern = (names.temp_root / (names.product_name + "-" + names.version + "-updater-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::unexpected("failed to create temporary directory");
  return std::filesystem::path(pattern);
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                            mode_t mode) {
  // Reads errno when called, so nothing that may change errno can come between the failing call
  // and this.
  const auto failed = [&] {
    return std::unexpected("failed to write the installer: " + std::string(std::strerror(errno)));
  };
  // O_EXCL makes an existing file or link at the path an error instead of writing into it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return failed();
  // write may take only part of the bytes, so the loop goes on from where it ended.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      // close may overwrite errno, so the cause of the failed write is kept across it.
      const int error = errno;
      ::close(fd);
      errno = error;
      return failed();
    }
    done += static_cast<std::size_t>(written);
  }
  // Waits for the data to reach the disk, so that a late write error appears here and not after
  // the path was handed on.
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return failed();
  }
  if (::close(fd) != 0) return failed();
  return {};
}

bool is_linux_program(const std::filesystem::path& path) {
  // The literal is in two parts because E is a hex digit: in one piece, the escape would take it
  // in as well.
  return base::read_file(path, 4) == std::string("\x7F" "ELF");
}

// The kind of installer a payload is, when it is one for the target.
std::optional<InstallerKind> installer_kind(PayloadKind kind, UpdateTarget target) {
  if (target == UpdateTarget::windows) {
    if (kind == PayloadKind::executable) return InstallerKind::executable;
    if (kind == PayloadKind::windows_installer) return InstallerKind::windows_installer;
  } else if (kind == PayloadKind::linux_program) {
    return InstallerKind::linux_program;
  }
  // A ZIP also ends here, as its installer is known only after unpacking; write_installer
  // therefore tests for it separately.
  return std::nullopt;
}

std::string_view extension(InstallerKind kind) {
  switch (kind) {
    case InstallerKind::executable:
      return ".exe";
    case InstallerKind::windows_installer:
      return ".msi";
    case InstallerKind::linux_program:
      return "";
  }
  return "";
}

// `installer` must hold a value unless `kind` is zip, as it is dereferenced without a test;
// write_installer sees to that.
std::expected<InstallerFile, std::string> write_into(const std::filesystem::path& folder,
                                                     std::span<const std::uint8_t> payload, PayloadKind kind,
                                                     std::optional<InstallerKind> installer, UpdateTarget target,
                                                     const InstallerNames& names, const ArchiveLimits& archive_limits) {
  if (kind == PayloadKind::zip) {
    if (auto extracted = extract_zip(payload, folder, archive_limits); !extracted) {
      return std::unexpected(extracted.error());
    }
    return find_installer(folder, target);
  }
  const auto path =
      folder / (names.product_name + "-" + names.version + "-installer" + std::string(extension(*installer)));
  // An installer for Linux is a program only its owner may change or start.
  const mode_t mode = *installer == InstallerKind::linux_program ? 0700 : 0600;
  if (auto written = write_file(path, payload, mode); !written) return std::unexpected(written.error());
  return InstallerFile{*installer, path};
}

}  // namespace

// Looks only at the folder's own entries, not below them. The first match in directory order wins,
// and that order is unspecified, so an archive with several candidates has no fixed choice.
std::expected<InstallerFile, std::string> find_installer(const std::filesystem::path& folder, UpdateTarget target) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    const auto& path = entry.path();
    if (target == UpdateTarget::linux) {
      // For Linux the content decides and the name does not matter.
      if (!is_linux_program(path)) continue;
      // Only its owner may change or start it.
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
      // extract_zip creates files with mode 0600, so a program whose permissions could not be set
      // would not start.
      if (error) return std::unexpected("failed to write the installer: " + error.message());
      return InstallerFile{InstallerKind::linux_program, path};
    }
    if (path.extension() == ".exe") return InstallerFile{InstallerKind::executable, path};
    if (path.extension() == ".msi") return InstallerFile{InstallerKind::windows_installer, path};
  }
  // A folder that could not be opened also ends here, since its iterator is empty.
  return std::unexpected(std::string(not_in_archive));
}

std::expected<InstallerFile, std::string> write_installer(std::span<const std::uint8_t> payload, UpdateTarget target,
                                                          const InstallerNames& names,
                                                          const ArchiveLimits& archive_limits) {
  const PayloadKind kind = payload_kind(payload);
  const auto installer = installer_kind(kind, target);
  if (kind != PayloadKind::zip && !installer) return std::unexpected("invalid updater binary format");

  const auto folder = make_folder(names);
  if (!folder) return std::unexpected(folder.error());
  auto written = write_into(*folder, payload, kind, installer, target, names, archive_limits);
  if (!written) {
    // Nothing will be started from it.
    std::error_code ignored;
    // A failed removal is ignored so that the caller gets the error that came first.
    std::filesystem::remove_all(*folder, ignored);
  }
  return written;
}

}  // namespace platform
