#include "platform/services/updater/update_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace platform {
namespace {

struct ArchiveDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The entry's name as a relative path below the folder; none when it is
// absolute, names a drive or climbs out.
std::optional<std::filesystem::path> relative_path(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string_view::npos) {
    return std::nullopt;
  }
  std::filesystem::path path;
  while (!name.empty()) {
    const auto end = name.find_first_of("/\\");
    const std::string_view part = name.substr(0, end);
    name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
    if (part == "..") return std::nullopt;
    if (part.empty() || part == ".") continue;
    path /= std::string(part);
  }
  return path;
}

std::string entry_error(std::string_view name, std::string_view what) {
  return "the archive's entry `" + std::string(name) + "` " + std::string(what);
}

// Writes the entry's data into a new file at `path`; answers its size,
// which may not pass `room`: past it, the writing stops with `too_large`.
std::expected<std::uint64_t, std::string> write_entry(archive* reader, const std::filesystem::path& path,
                                                      std::string_view name, std::uint64_t room,
                                                      const std::string& too_large) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0)
    return std::unexpected(entry_error(name, std::string("could not be written: ") + std::strerror(errno)));
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  std::uint64_t end = 0;  // of the file so far
  for (;;) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      return std::unexpected("the archive could not be read: " + std::string(archive_error_string(reader)));
    }
    // A block placed past the end counts with the gap before it.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > room || size > room - static_cast<std::uint64_t>(offset)) {
      return std::unexpected(too_large);
    }
    end = std::max(end, static_cast<std::uint64_t>(offset) + size);
    const auto* bytes = static_cast<const char*>(block);
    for (std::size_t done = 0; done < size;) {
      const ssize_t written = ::pwrite(fd.get(), bytes + done, size - done, offset + static_cast<off_t>(done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) {
        return std::unexpected(entry_error(name, std::string("could not be written: ") + std::strerror(errno)));
      }
      done += static_cast<std::size_t>(written);
    }
  }
  if (::close(fd.release()) != 0) {
    return std::unexpected(entry_error(name, std::string("could not be written: ") + std::strerror(errno)));
  }
  return end;
}

// What the files and folders made so far take against the limits: each
// counts as one entry and as its bytes, a block of 4096 at least (the
// block of the common file systems), so that many tiny files count for
// the room they take on disk.
class Usage {
 public:
  explicit Usage(const ArchiveLimits& limits) : limits_(limits) {}

  // Counts an entry of the archive, or a folder its name implies; an error
  // past the limit.
  std::optional<std::string> count(std::string_view name) {
    if (entries_ == limits_.max_entries) {
      return "the archive holds more than " + std::to_string(limits_.max_entries) +
             " files and folders (at its entry `" + std::string(name) + "`)";
    }
    ++entries_;
    return std::nullopt;
  }

  // Whether a file or folder of `size` bytes still fits.
  bool fits(std::uint64_t size) const { return std::max(size, block_bytes) <= room(); }
  void take(std::uint64_t size) { bytes_ += std::max(size, block_bytes); }
  std::uint64_t room() const { return limits_.max_bytes - bytes_; }

  std::string too_large(std::string_view name) const {
    return "the archive unpacks to more than " + std::to_string(limits_.max_bytes) + " bytes (at its entry `" +
           std::string(name) + "`)";
  }

 private:
  static constexpr std::uint64_t block_bytes = 4096;
  ArchiveLimits limits_;
  std::uint64_t entries_ = 0;
  std::uint64_t bytes_ = 0;
};

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes a new folder at `path`, which takes its room.
std::optional<std::string> make_folder(const std::filesystem::path& path, std::string_view name, Usage& usage) {
  if (!usage.fits(0)) return usage.too_large(name);
  if (::mkdir(path.c_str(), 0777) != 0) {
    return entry_error(name, std::string("could not be written: ") + std::strerror(errno));
  }
  usage.take(0);
  return std::nullopt;
}

// Makes the folders above the entry's own place that are not there yet;
// each counts as an entry of its own.
std::optional<std::string> make_parents(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                        std::string_view name, Usage& usage) {
  std::filesystem::path path = folder;
  for (const auto& part : relative.parent_path()) {
    path /= part;
    if (is_folder(path)) continue;
    if (auto error = usage.count(name)) return error;
    if (auto error = make_folder(path, name, usage)) return error;
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder,
                                             const ArchiveLimits& limits) {
  const std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return std::unexpected("the archive could not be read: out of memory");
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected("the archive could not be read: " + std::string(archive_error_string(reader.get())));
  }
  Usage usage(limits);
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      return std::unexpected("the archive could not be read: " + std::string(archive_error_string(reader.get())));
    }
    const char* raw_name = archive_entry_pathname(entry);
    const std::string_view name = raw_name ? raw_name : "";
    const auto relative = relative_path(name);
    if (!relative) return std::unexpected(entry_error(name, "would leave the temporary folder"));
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) return std::unexpected(entry_error(name, "is a link"));
    if (type != AE_IFREG && type != AE_IFDIR) return std::unexpected(entry_error(name, "is not a file or a folder"));
    if (auto error = usage.count(name)) return std::unexpected(std::move(*error));
    if (relative->empty()) continue;  // the folder itself

    const std::filesystem::path path = folder / *relative;
    if (auto error = make_parents(folder, *relative, name, usage)) return std::unexpected(std::move(*error));
    if (type == AE_IFDIR) {
      if (is_folder(path)) continue;
      if (auto error = make_folder(path, name, usage)) return std::unexpected(std::move(*error));
      continue;
    }
    // The size the archive gives is refused before anything is written;
    // the bytes themselves are counted while they are written.
    const auto declared = archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
    if (!usage.fits(declared)) return std::unexpected(usage.too_large(name));
    auto written = write_entry(reader.get(), path, name, usage.room(), usage.too_large(name));
    if (!written) return std::unexpected(std::move(written.error()));
    usage.take(*written);
  }
}

}  // namespace platform
