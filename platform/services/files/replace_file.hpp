#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Why a file could not be written: the step that failed and the system's
// text for the error ("No such file or directory (os error 2)").
struct ReplaceFileError {
  enum class Step { open, write };
  Step step;
  std::string os_text;
};

// A write of a file whose bytes come in pieces: opened with `replace` or
// `create_new`, fed with `write`, then completed with `commit`, which gives
// the file its name, or dropped with `abandon` (also when it is destroyed
// uncommitted). See replace_file and create_new_file for what each does;
// until `commit` the new bytes are in a file that has no name (or a hidden
// temporary name), so an abandoned write leaves nothing behind, except a
// write in place over an existing file, which keeps what was written.
class FileWrite {
 public:
  static std::expected<FileWrite, ReplaceFileError> replace(const std::filesystem::path& target);
  // Fails at once with "File exists" when the name is taken.
  static std::expected<FileWrite, ReplaceFileError> create_new(const std::filesystem::path& target);

  FileWrite(FileWrite&& other) noexcept;
  FileWrite& operator=(FileWrite&&) = delete;
  ~FileWrite();

  std::expected<void, ReplaceFileError> write(std::span<const std::uint8_t> bytes);
  // Flushes the bytes to disk and gives the file its name. Once it has been
  // called, whatever the outcome, the write is over.
  std::expected<void, ReplaceFileError> commit();
  void abandon();

 private:
  // Where the bytes go: straight into the file (`in_place`), into a file
  // without a name, or into a hidden named temporary.
  enum class Kind { in_place, unnamed, named };

  FileWrite(Kind kind, int fd, std::filesystem::path target, bool exclusive);

  Kind kind_;
  int fd_ = -1;
  std::filesystem::path target_;  // the file that takes the bytes (a link's target)
  bool exclusive_ = false;        // never replaces anything
  std::filesystem::path temporary_;
  std::uint64_t written_ = 0;  // bytes written so far
  std::uint64_t flushing_ = 0;  // the bytes before this are on their way to the disk
};

// Writes `bytes` to `target` so that it holds either its old content or all
// of the new bytes, never a part: the bytes go to an unnamed file in the
// target's folder, which is flushed to disk and only then given a name and
// renamed over `target`. A process that ends midway leaves nothing behind.
// A new file gets the usual permissions; a replaced file keeps its own. A
// symbolic link is followed and its target replaced.
//
// What an in-place write would refuse is refused with its error (a target
// the user may not write). Where the new file cannot take the target's
// place without changing what the target is, the bytes are written in
// place instead, as a plain write would: a target that is not a regular
// file (a pipe, a device), a file with more than one name (hard links), and
// a file in a folder that takes no new file.
std::expected<void, ReplaceFileError> replace_file(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);

// Writes `bytes` to a new file `target`, never replacing anything: when
// something exists under that name (a dangling link too) the write fails
// with "File exists" at the open step. The decision is atomic, so of
// writers racing for one name exactly one succeeds. The file is complete
// before it appears under its name (on a file system without unnamed files
// it is created exclusively at once, and removed again when the write
// fails).
std::expected<void, ReplaceFileError> create_new_file(const std::filesystem::path& target,
                                                      std::span<const std::uint8_t> bytes);

// Removes the named temporaries that `replace_file` leaves in `folder` when
// the process ends between naming its new file and renaming it, and those
// of file systems that have no unnamed files. Not below `folder`.
void remove_stale_temporaries(const std::filesystem::path& folder);

// The system's text for an error number, with the number.
std::string os_error_text(int error);

// The file service's text for a write of `path` that failed:
// "failed to open file at path: <path> with error: <os text>", or "failed
// to write bytes to file at path: …" when the failure came after the open.
std::string write_failure_text(std::string_view path, const ReplaceFileError& error);

}  // namespace platform
