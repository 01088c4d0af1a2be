/*
 * Splits /proc/self/cmdline at its NUL bytes; an unreadable file gives an empty list.
 */
#include "platform/linux/process_arguments.hpp"

#include "base/read_file.hpp"

namespace platform::linux_backend {

std::vector<std::string> process_arguments() {
  const std::string text = base::read_file("/proc/self/cmdline").value_or("");
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    // Empty arguments are kept: "a\0\0b\0" gives "a", "" and "b".
    const std::size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

}  // namespace platform::linux_backend
