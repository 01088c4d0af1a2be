// A module of the web process, not of the host: the web process's half of
// the ipc body guard (`ipc_body_guard.hpp`). It runs the guard's script in
// every window of the page as the window is made, and hands it the function
// that makes a mark with this process's key (`body_guard_mark.hpp`).

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/linux/body_guard_mark.hpp"

namespace {

using platform::linux_backend::BodyGuardKey;

// Handed over by the host when the web process starts.
std::string guard_script;
BodyGuardKey key;
std::uint64_t marks_made = 0;

// The guard's `mark`: a new mark on every call.
char* make_mark(gpointer) {
  return g_strdup(platform::linux_backend::make_body_guard_mark(key, ++marks_made).c_str());
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* install = jsc_context_evaluate(context, guard_script.data(), static_cast<gssize>(guard_script.size()));
  if (jsc_value_is_function(install)) {
    JSCValue* mark =
        jsc_value_new_function(context, "mark", G_CALLBACK(make_mark), nullptr, nullptr, G_TYPE_STRING, 0);
    g_object_unref(jsc_value_function_call(install, JSC_TYPE_VALUE, mark, G_TYPE_NONE));
    g_object_unref(mark);
  }
  if (JSCException* exception = jsc_context_get_exception(context)) {
    std::fprintf(stderr, "the ipc body guard failed in a window: %s\n", jsc_exception_get_message(exception));
    jsc_context_clear_exception(context);
  }
  g_object_unref(install);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                              const GVariant* user_data) {
  const char* script = nullptr;
  guint64 process = 0;
  const char* secret = nullptr;
  g_variant_get(const_cast<GVariant*>(user_data), "(&st&s)", &script, &process, &secret);
  guard_script = script;
  key = {.process = process, .secret = secret};
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
