#include "platform/services/replace_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform {
namespace {

namespace fs = std::filesystem;

using Failure = std::unexpected<ReplaceFileError>;

Failure failed(ReplaceFileError::Step step, int error) { return Failure(ReplaceFileError{step, os_error_text(error)}); }

// The file that a write to `target` lands in: a link's final target.
fs::path landing_path(const fs::path& target) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(target, error))) {
    if (auto resolved = fs::canonical(target, error); !error) return resolved;
  }
  return target;
}

std::string random_suffix() {
  unsigned char bytes[6] = {};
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

// Makes the rename itself durable; a failure here changes nothing the
// caller could act on.
void flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string os_error_text(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

std::expected<void, ReplaceFileError> replace_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  using Step = ReplaceFileError::Step;
  const fs::path landing = landing_path(target);
  const fs::path folder = landing.has_parent_path() ? landing.parent_path() : fs::path(".");

  struct stat old{};
  const bool replacing = ::stat(landing.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return failed(Step::open, EISDIR);

  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    temporary = folder / ("." + landing.filename().string() + "." + random_suffix() + ".tmp");
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return failed(Step::open, errno);
  }
  if (fd < 0) return failed(Step::open, EEXIST);

  const auto abandon = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return failed(Step::write, error);
  };
  if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) return abandon(errno);
  if (!write_all(fd, bytes)) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon(errno);
  if (::rename(temporary.c_str(), landing.c_str()) != 0) return abandon(errno);
  flush_folder(folder);
  return {};
}

}  // namespace platform
