/*
 * Supplies the updater with its Linux parts: the architecture name picked at compile time, this
 * process's arguments, a way to start an installer and a way to end the process.
 */
#include "platform/linux/linux_updater.hpp"

#include <spawn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/process_arguments.hpp"

extern char** environ;

namespace platform::linux_backend {
namespace {

#if defined(__x86_64__)
constexpr const char* machine_arch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* machine_arch = "aarch64";
#elif defined(__i386__)
constexpr const char* machine_arch = "i686";
#elif defined(__arm__)
constexpr const char* machine_arch = "armv7";
#else
#error "no update architecture name for this machine"
#endif

// _Exit runs no atexit handlers or static destructors and need not flush stdio, so both streams
// are flushed by hand first.
[[noreturn]] void end_at_once(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

void spawn_installer(const InstallerCommand& command) {
  std::vector<std::string> texts{command.program};
  for (const auto& argument : command.arguments) texts.push_back(argument.text);
  // argv points into the strings of texts, so texts must be complete before this loop and stay
  // unchanged until the spawn returns.
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input, output and error stay; nothing else of this process.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  ::posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
}

UpdaterSystem linux_updater_system() {
  auto arguments = process_arguments();
  // The first entry is the program itself; the updater gets only what follows it.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return {.target = UpdateTarget::linux,
          .target_name = "linux",
          .arch = machine_arch,
          .own_arguments = std::move(arguments),
          .system_root = std::nullopt,
          .start_installer = spawn_installer,
          .end_process = end_at_once};
}

}  // namespace platform::linux_backend
