#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform::linux_backend {

class BodyGuardMarks;

// Registers the page scheme (the app's own files) and the ipc scheme (calls
// with raw bytes) on `context`. Requests are routed to the window whose web
// view made them; a call to the ipc scheme is read only with a mark from
// `marks` (see `ipc_body_guard.hpp`), which must outlive `context`.
void register_scheme_handlers(WebKitWebContext* context, BodyGuardMarks& marks);

}  // namespace platform::linux_backend
