/*
 * Initialises JavaScriptCore by creating a context and dropping it at once.
 */
#include "platform/linux/script_engine.hpp"

#include <jsc/jsc.h>

namespace platform::linux_backend {

void start_script_engine() { g_object_unref(jsc_context_new()); }

}  // namespace platform::linux_backend
