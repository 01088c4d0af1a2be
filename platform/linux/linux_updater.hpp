#pragma once

#include "platform/services/updater/updater_service.hpp"

namespace platform::linux_backend {

// The updater's view of this system: target "linux", the machine's
// architecture, the process's own arguments, installers started with
// posix_spawn (no shell) and the process ended at once with _Exit.
UpdaterSystem linux_updater_system();

// Starts the installer's program with its arguments and the process's
// environment, without a shell and without the process's open files.
void spawn_installer(const InstallerCommand& command);

}  // namespace platform::linux_backend
