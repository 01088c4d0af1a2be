#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services/updater/installer_command.hpp"

namespace platform::windows_backend {

// Hands the installer to the shell: ShellExecuteW with the verb "open", the
// command's parameter text (its arguments joined by blanks, each quoted
// where needed), no working folder and show command 5 (shown). Its result
// is not looked at.
void shell_execute_installer(const InstallerCommand& command);

// The folder the environment variable SYSTEMROOT names; none when unset.
std::optional<std::string> system_root();

// The running process's own arguments, without the program, as its command
// line gives them.
std::vector<std::string> own_arguments();

}  // namespace platform::windows_backend
