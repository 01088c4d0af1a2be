#include "platform/services/replace_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

namespace platform {
namespace {

namespace fs = std::filesystem;

using Step = ReplaceFileError::Step;
using Written = std::expected<void, ReplaceFileError>;

constexpr std::string_view temporary_ending = ".tmp";
constexpr std::size_t suffix_digits = 12;

std::unexpected<ReplaceFileError> failed(Step step, int error) {
  return std::unexpected(ReplaceFileError{step, os_error_text(error)});
}

// The file that a write to `target` lands in: a link's final target.
fs::path landing_path(const fs::path& target) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(target, error))) {
    if (auto resolved = fs::canonical(target, error); !error) return resolved;
  }
  return target;
}

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

std::string random_suffix() {
  unsigned char bytes[suffix_digits / 2] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto now = static_cast<unsigned long long>(::time(nullptr)) ^ static_cast<unsigned long long>(::getpid());
    std::memcpy(bytes, &now, sizeof bytes);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string suffix;
  for (const unsigned char byte : bytes) {
    suffix += digits[byte >> 4];
    suffix += digits[byte & 0xf];
  }
  return suffix;
}

// A hidden name beside `file` for its new content: ".photo.jpg.<12 hex digits>.tmp".
fs::path temporary_name(const fs::path& file) {
  return folder_of(file) / ("." + file.filename().string() + "." + random_suffix() + std::string(temporary_ending));
}

bool is_temporary_name(std::string_view name) {
  const std::size_t minimum = 1 + 1 + 1 + suffix_digits + temporary_ending.size();
  if (name.size() < minimum || name.front() != '.' || !name.ends_with(temporary_ending)) return false;
  const std::size_t digits_start = name.size() - temporary_ending.size() - suffix_digits;
  return name[digits_start - 1] == '.' &&
         name.substr(digits_start, suffix_digits).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes a new name in the folder durable; a failure here changes nothing the
// caller could act on.
void flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The plain write: opens the file, creating it when missing and truncating
// it when it exists (or, `exclusive`, failing when it exists), writes all
// bytes and closes it. A failure midway leaves what was written.
Written write_in_place(const fs::path& path, std::span<const std::uint8_t> bytes, bool exclusive) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (exclusive ? O_EXCL : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return failed(Step::open, errno);
  if (!write_all(fd, bytes)) {
    const int error = errno;
    ::close(fd);
    return failed(Step::write, error);
  }
  if (::close(fd) != 0) return failed(Step::write, errno);
  return {};
}

// Errors with which a folder refuses a new file for lack of rights.
bool refuses_new_files(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Errors of a file system that has no unnamed files.
bool lacks_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A file whose bytes are written before it takes its place: unnamed
// (`name` empty), or a hidden named one.
struct PendingFile {
  int fd = -1;
  fs::path name;
};

// Opens an unnamed file in the folder of `target`; on a file system without
// unnamed files, and when `named_allowed`, a hidden named one. Fails with
// the error number.
std::expected<PendingFile, int> open_pending_file(const fs::path& target, bool named_allowed) {
  const int fd = ::open(folder_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) return PendingFile{fd, {}};
  if (!named_allowed || !lacks_unnamed_files(errno)) return std::unexpected(errno);
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path name = temporary_name(target);
    const int named_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (named_fd >= 0) return PendingFile{named_fd, std::move(name)};
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// Gives an unnamed file the name `name`, which must be free. 0, or the error
// number (EEXIST when the name is taken).
int link_unnamed_file(int fd, const fs::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

std::string os_error_text(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

Written replace_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  const fs::path landing = landing_path(target);

  struct stat old{};
  const bool replacing = ::stat(landing.c_str(), &old) == 0;
  if (replacing) {
    if (S_ISDIR(old.st_mode)) return failed(Step::open, EISDIR);
    if (!S_ISREG(old.st_mode) || old.st_nlink > 1) return write_in_place(landing, bytes, false);
    // Refused as the plain write would refuse it.
    const int probe = ::open(landing.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return failed(Step::open, errno);
    ::close(probe);
  }

  auto pending = open_pending_file(landing, true);
  if (!pending) {
    if (refuses_new_files(pending.error())) return write_in_place(landing, bytes, false);
    return failed(Step::open, pending.error());
  }
  int fd = pending->fd;
  fs::path name = pending->name;
  const auto abandon = [&](int error) {
    if (fd >= 0) ::close(fd);
    if (!name.empty()) ::unlink(name.c_str());
    return failed(Step::write, error);
  };
  if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) return abandon(errno);
  if (!write_all(fd, bytes)) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  // Complete: now it gets a hidden name, which the rename then replaces.
  for (int attempt = 0; name.empty() && attempt < 8; ++attempt) {
    fs::path candidate = temporary_name(landing);
    const int error = link_unnamed_file(fd, candidate);
    if (error == 0) name = std::move(candidate);
    else if (error != EEXIST) return abandon(error);
  }
  if (name.empty()) return abandon(EEXIST);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon(errno);
  if (::rename(name.c_str(), landing.c_str()) != 0) return abandon(errno);
  flush_folder(folder_of(landing));
  return {};
}

Written create_new_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  struct stat existing{};
  if (::lstat(target.c_str(), &existing) == 0) return failed(Step::open, EEXIST);

  auto pending = open_pending_file(target, false);
  if (!pending) {
    // Then the plain write, which creates the file exclusively but visibly
    // before it is complete, decides.
    if (refuses_new_files(pending.error()) || lacks_unnamed_files(pending.error())) {
      return write_in_place(target, bytes, true);
    }
    return failed(Step::open, pending.error());
  }
  const int fd = pending->fd;
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return failed(Step::write, error);
  }
  const int linked = link_unnamed_file(fd, target);
  ::close(fd);  // the bytes are on the disk already
  if (linked == EEXIST) return failed(Step::open, EEXIST);
  if (linked != 0) return failed(Step::write, linked);
  flush_folder(folder_of(target));
  return {};
}

void remove_stale_temporaries(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.symlink_status(error).type() == fs::file_type::regular &&
        is_temporary_name(entry.path().filename().string())) {
      fs::remove(entry.path(), error);
    }
  }
}

}  // namespace platform
