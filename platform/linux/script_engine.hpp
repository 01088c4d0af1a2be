#pragma once

namespace platform::linux_backend {

// Starts the web engine's script engine on the calling thread. When it first
// starts (once per process) it installs its own handlers of SIGSEGV and
// SIGBUS; a program that wants its handlers first in line installs them
// again after this.
void start_script_engine();

}  // namespace platform::linux_backend
