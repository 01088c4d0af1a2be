#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace platform {

// Why a file could not be replaced: the step that failed and the system's
// text for the error ("No such file or directory (os error 2)").
struct ReplaceFileError {
  enum class Step { open, write };
  Step step;
  std::string os_text;
};

// Writes `bytes` to a new hidden file beside `target`, flushes it to disk and
// renames it over `target`, so that `target` holds either its old content
// or all of the new bytes, never a part. A new file gets the usual
// permissions; a replaced file keeps its own. A symbolic link is followed
// and its target replaced. A failure removes the new file again.
std::expected<void, ReplaceFileError> replace_file(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);

// The system's text for an error number, with the number.
std::string os_error_text(int error);

}  // namespace platform
