#pragma once

#include <string>

namespace platform::linux_backend {

// A script for every frame of the window, placed before the frame's own
// scripts. The web engine hands a fetch body that refers to a Blob (a Blob, a
// File, a FormData holding one) to the ipc scheme's handler unread, and the
// handler's first look at the body then crashes the engine in this process:
// it has no registry to resolve the Blob in. The script reads every body for
// the ipc scheme that is not text or bytes into bytes in the page before the
// request leaves it.
std::string ipc_body_guard_script();

}  // namespace platform::linux_backend
