#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace base {

// The file's bytes, at most `limit` of them; none when it cannot be opened or
// read. The file is opened close-on-exec, as every descriptor of the program
// is, so that a process started meanwhile (the web engine's) holds none of it.
std::optional<std::string> read_file(const std::filesystem::path& path,
                                     std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace base
