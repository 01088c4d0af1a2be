#pragma once

#include "platform/result.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform::linux_backend {

class BodyGuardMarks;

// The ipc scheme's handler cannot read a body that refers to a Blob (a Blob,
// a File, a FormData holding one): its first look at such a body crashes the
// engine in this process, which has no registry to resolve the Blob in. No
// such body reaches it:
// - In every window of the page (the top frame's and every frame's, the
//   empty document a frame shows first included), a script runs as the
//   window is made, before any other script of it: `fetch` sends text and
//   bytes for the ipc scheme as they are, reads every other body into bytes
//   in the page first, and puts a mark in the call's headers, made with its
//   web process's key (`body_guard_mark.hpp`); XMLHttpRequest is not opened
//   to the ipc scheme.
// - The ipc scheme's handler takes the mark from `marks` before it touches
//   the body, and refuses a call without one unread (from a window that runs
//   no script, such as a frame sandboxed without scripts, or a request the
//   guard does not see).
// The script runs in the web process, through the module
// `ipc_body_guard_extension.cpp` built beside the host, which is handed the
// script and a key from `marks` as each web process starts. Fails when the
// module is missing. Call before anything loads in `context`; `marks` must
// outlive it.
Result<> install_ipc_body_guard(WebKitWebContext* context, BodyGuardMarks& marks);

}  // namespace platform::linux_backend
