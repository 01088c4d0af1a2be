#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform::linux_backend {

// Registers the page scheme (the app's own files) and the ipc scheme (calls
// with raw bytes) on `context`. Requests are routed to the window whose web
// view made them.
void register_scheme_handlers(WebKitWebContext* context);

}  // namespace platform::linux_backend
