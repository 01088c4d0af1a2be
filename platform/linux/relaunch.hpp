#pragma once

namespace platform::linux_backend {

// Arranges for a new copy of this program to start, with the same
// command-line arguments, as this process ends through the normal exit
// path; the new copy is a process of its own.
void relaunch_at_exit();

}  // namespace platform::linux_backend
