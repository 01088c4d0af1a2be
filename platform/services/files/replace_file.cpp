#include "platform/services/files/replace_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

namespace platform {
namespace {

namespace fs = std::filesystem;

using Step = ReplaceFileError::Step;
using Written = std::expected<void, ReplaceFileError>;

constexpr std::string_view temporary_ending = ".tmp";
// A long write sends its bytes on to the disk in steps of this size while
// it goes on, so that the flush at its end has little left to wait for.
constexpr std::uint64_t writeback_step = std::uint64_t{8} << 20;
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

// Opens the file itself for the plain write: created when missing and
// truncated when it exists, or, `exclusive`, created and never opened when
// it exists.
std::expected<int, ReplaceFileError> open_in_place(const fs::path& path, bool exclusive) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (exclusive ? O_EXCL : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return failed(Step::open, errno);
  return fd;
}

Written write_whole(std::expected<FileWrite, ReplaceFileError> file, std::span<const std::uint8_t> bytes) {
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

}  // namespace

std::string os_error_text(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

std::string write_failure_text(std::string_view path, const ReplaceFileError& error) {
  const bool opening = error.step == ReplaceFileError::Step::open;
  return std::string(opening ? "failed to open file at path: " : "failed to write bytes to file at path: ") +
         std::string(path) + " with error: " + error.os_text;
}

FileWrite::FileWrite(Kind kind, int fd, fs::path target, bool exclusive)
    : kind_(kind), fd_(fd), target_(std::move(target)), exclusive_(exclusive) {}

FileWrite::FileWrite(FileWrite&& other) noexcept
    : kind_(other.kind_),
      fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      exclusive_(other.exclusive_),
      temporary_(std::move(other.temporary_)),
      written_(other.written_),
      flushing_(other.flushing_) {
  other.temporary_.clear();
}

FileWrite::~FileWrite() { abandon(); }

std::expected<FileWrite, ReplaceFileError> FileWrite::replace(const fs::path& target) {
  fs::path landing = landing_path(target);

  struct stat old{};
  const bool replacing = ::stat(landing.c_str(), &old) == 0;
  const auto in_place = [&]() -> std::expected<FileWrite, ReplaceFileError> {
    auto fd = open_in_place(landing, false);
    if (!fd) return std::unexpected(fd.error());
    return FileWrite(Kind::in_place, *fd, std::move(landing), false);
  };
  if (replacing) {
    if (S_ISDIR(old.st_mode)) return failed(Step::open, EISDIR);
    if (!S_ISREG(old.st_mode) || old.st_nlink > 1) return in_place();
    // Refused as the plain write would refuse it.
    const int probe = ::open(landing.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return failed(Step::open, errno);
    ::close(probe);
  }

  auto pending = open_pending_file(landing, true);
  if (!pending) {
    if (refuses_new_files(pending.error())) return in_place();
    return failed(Step::open, pending.error());
  }
  FileWrite file(pending->name.empty() ? Kind::unnamed : Kind::named, pending->fd, std::move(landing), false);
  file.temporary_ = std::move(pending->name);
  if (replacing && ::fchmod(file.fd_, old.st_mode & 07777) != 0) return failed(Step::write, errno);
  return file;
}

std::expected<FileWrite, ReplaceFileError> FileWrite::create_new(const fs::path& target) {
  struct stat existing{};
  if (::lstat(target.c_str(), &existing) == 0) return failed(Step::open, EEXIST);

  auto pending = open_pending_file(target, false);
  if (!pending) {
    // Then the plain write, which creates the file exclusively but visibly
    // before it is complete, decides.
    if (refuses_new_files(pending.error()) || lacks_unnamed_files(pending.error())) {
      auto fd = open_in_place(target, true);
      if (!fd) return std::unexpected(fd.error());
      return FileWrite(Kind::in_place, *fd, target, true);
    }
    return failed(Step::open, pending.error());
  }
  return FileWrite(Kind::unnamed, pending->fd, target, true);
}

Written FileWrite::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return failed(Step::write, EBADF);
  if (!write_all(fd_, bytes)) return failed(Step::write, errno);
  written_ += bytes.size();
  if (kind_ != Kind::in_place && written_ - flushing_ >= writeback_step) {
    // Only starts the writing; a failure shows at the flush of the commit.
    ::sync_file_range(fd_, static_cast<off_t>(flushing_), static_cast<off_t>(written_ - flushing_),
                      SYNC_FILE_RANGE_WRITE);
    flushing_ = written_;
  }
  return {};
}

Written FileWrite::commit() {
  if (fd_ < 0) return failed(Step::write, EBADF);
  const auto give_up = [this](Step step, int error) {
    abandon();
    return failed(step, error);
  };
  if (kind_ == Kind::in_place) {
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0) {
      const int error = errno;
      if (exclusive_) ::unlink(target_.c_str());
      return failed(Step::write, error);
    }
    return {};
  }
  if (::fsync(fd_) != 0) return give_up(Step::write, errno);
  if (exclusive_) {
    const int linked = link_unnamed_file(fd_, target_);
    if (linked != 0) return give_up(linked == EEXIST ? Step::open : Step::write, linked);
    ::close(std::exchange(fd_, -1));  // the bytes are on the disk already
    flush_folder(folder_of(target_));
    return {};
  }
  // Complete: an unnamed file now gets a hidden name, which the rename then
  // replaces.
  for (int attempt = 0; temporary_.empty() && attempt < 8; ++attempt) {
    fs::path candidate = temporary_name(target_);
    const int error = link_unnamed_file(fd_, candidate);
    if (error == 0) temporary_ = std::move(candidate);
    else if (error != EEXIST) return give_up(Step::write, error);
  }
  if (temporary_.empty()) return give_up(Step::write, EEXIST);
  if (::close(std::exchange(fd_, -1)) != 0) return give_up(Step::write, errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return give_up(Step::write, errno);
  temporary_.clear();
  flush_folder(folder_of(target_));
  return {};
}

void FileWrite::abandon() {
  const bool open = fd_ >= 0;
  if (open) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  // A file created for this write, visible under its name: remove it.
  if (open && kind_ == Kind::in_place && exclusive_) ::unlink(target_.c_str());
}

Written replace_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  return write_whole(FileWrite::replace(target), bytes);
}

Written create_new_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  return write_whole(FileWrite::create_new(target), bytes);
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
