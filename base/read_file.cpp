/*
 * Reads a file block by block until its end or the limit; a failed read discards what was gathered
 * before it.
 */
#include "base/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace base {

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  std::array<char, 64 * 1024> buffer;
  while (bytes.size() < limit) {
    // With a limit of 100000, the first read asks for 65536 bytes and, if filled, the next for
    // 34464.
    const ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), limit - bytes.size()));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

}  // namespace base
