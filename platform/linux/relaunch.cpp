#include "platform/linux/relaunch.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/process_arguments.hpp"

namespace platform::linux_backend {
namespace {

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
  saved_arguments = new std::vector<std::string>(process_arguments());
  std::atexit(start_again);
}

}  // namespace platform::linux_backend
