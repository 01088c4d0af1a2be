#include "platform/linux/relaunch.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform::linux_backend {
namespace {

// The running program's own arguments, read back from the system.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

// Read when the relaunch is arranged; kept to the end of the process.
std::vector<std::string>* saved_arguments = nullptr;

void start_again() {
  std::vector<char*> argv;
  for (auto& argument : *saved_arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  // The exec failed: the process simply ends.
}

}  // namespace

void relaunch_at_exit() {
  if (saved_arguments) return;
  saved_arguments = new std::vector<std::string>(own_arguments());
  std::atexit(start_again);
}

}  // namespace platform::linux_backend
