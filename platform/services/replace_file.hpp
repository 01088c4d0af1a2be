#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace platform {

// Why a file could not be written: the step that failed and the system's
// text for the error ("No such file or directory (os error 2)").
struct ReplaceFileError {
  enum class Step { open, write };
  Step step;
  std::string os_text;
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
// before it appears under its name.
std::expected<void, ReplaceFileError> create_new_file(const std::filesystem::path& target,
                                                      std::span<const std::uint8_t> bytes);

// Removes the named temporaries that `replace_file` leaves in `folder` when
// the process ends between naming its new file and renaming it, and those
// of file systems that have no unnamed files. Not below `folder`.
void remove_stale_temporaries(const std::filesystem::path& folder);

// The system's text for an error number, with the number.
std::string os_error_text(int error);

}  // namespace platform
