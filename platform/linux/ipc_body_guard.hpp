#pragma once

#include "platform/result.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform::linux_backend {

// The ipc scheme's handler cannot read a body that refers to a Blob (a Blob,
// a File, a FormData holding one): its first look at such a body crashes the
// engine in this process, which has no registry to resolve the Blob in. No
// such body reaches it:
// - In every window of the page (the top frame's and every frame's, the
//   empty document a frame shows first included), a script runs as the
//   window is made, before any other script of it: `fetch` sends text and
//   bytes for the ipc scheme as they are, reads every other body into bytes
//   in the page first, and marks the request's address; XMLHttpRequest is
//   not opened to the ipc scheme.
// - The web process lets a request to the ipc scheme leave only with such a
//   mark, used once; it takes the mark off. Others (from a window that runs
//   no script, such as a frame sandboxed without scripts) are cancelled, with
//   one line on standard error.
// Both run in the web process, through the module `ipc_body_guard_extension.cpp`
// built beside the host. Fails when the module is missing. Call before
// anything loads in `context`.
Result<> install_ipc_body_guard(WebKitWebContext* context);

}  // namespace platform::linux_backend
