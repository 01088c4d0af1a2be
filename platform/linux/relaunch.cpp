#include "platform/linux/relaunch.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/process_arguments.hpp"

extern char** environ;

namespace platform::linux_backend {
namespace {

// The program file by its name, so that the new copy carries the same
// process name; the system's link to it when the file is gone.
std::string own_program() {
  std::vector<char> path(4096);
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size() - 1) return "/proc/self/exe";
  std::string program(path.data(), static_cast<std::size_t>(length));
  if (program.ends_with(" (deleted)") || ::access(program.c_str(), X_OK) != 0) return "/proc/self/exe";
  return program;
}

// Read when the relaunch is arranged; kept to the end of the process.
struct Relaunch {
  std::string program;
  std::vector<std::string> arguments;
};
Relaunch* saved = nullptr;

// Starts the new copy as a process of its own and lets this one end. This
// one's children (the web view's helper processes) end with it and are
// reaped by the system; replacing the process in place would leave them to
// the new copy, which never waits for them.
void start_again() {
  std::vector<char*> argv;
  for (auto& argument : saved->arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // A failed start simply leaves the program ended.
  [[maybe_unused]] const int failed = ::posix_spawn(&pid, saved->program.c_str(), nullptr, nullptr, argv.data(), environ);
}

}  // namespace

void relaunch_at_exit() {
  if (saved) return;
  saved = new Relaunch{own_program(), process_arguments()};
  std::atexit(start_again);
}

}  // namespace platform::linux_backend
