#pragma once

namespace platform::linux_backend {

// Arranges for this program to start again, with the same command-line
// arguments, once the process ends through the normal exit path.
void relaunch_at_exit();

}  // namespace platform::linux_backend
