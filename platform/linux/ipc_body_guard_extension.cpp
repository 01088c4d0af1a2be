// A module of the web process, not of the host: the web process's half of
// the ipc body guard (`ipc_body_guard.hpp`). It runs the guard's script in
// every window of the page as the window is made, hands it the function that
// marks an address, and lets a request to the ipc scheme leave only with a
// mark it handed out and that was not used yet.

#include <sys/random.h>
#include <webkit2/webkit-web-extension.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Handed over by the host when the web process starts.
std::string guard_script;
std::string ipc_protocol;  // the scheme with its colon

// A mark is "<slot>-<random>", kept in its slot until its request leaves or
// 4,096 newer marks have been handed out: its request, should it come later,
// is then cancelled.
constexpr std::string_view mark_parameter = "tessaloom-body-guard=";
constexpr std::size_t slot_count = 4096;
std::array<std::string, slot_count> open_marks;
std::size_t next_slot = 0;

std::string random_hex() {
  std::array<unsigned char, 16> bytes{};
  for (std::size_t filled = 0; filled < bytes.size();) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno != EINTR) std::abort();  // no mark can be made safely
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  std::string hex;
  for (const unsigned char byte : bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 0xf];
  }
  return hex;
}

// The guard's `mark`: `address` with a new mark as its last query parameter.
char* mark_address(const char* address, gpointer) {
  const std::size_t slot = next_slot;
  next_slot = (next_slot + 1) % slot_count;
  open_marks[slot] = std::to_string(slot) + "-" + random_hex();

  std::string marked(address);
  const std::size_t fragment = marked.find('#');
  if (fragment != std::string::npos) marked.erase(fragment);  // never sent
  marked += marked.find('?') == std::string::npos ? '?' : '&';
  marked += mark_parameter;
  marked += open_marks[slot];
  return g_strdup(marked.c_str());
}

// Takes the mark off `uri`; answers whether it was one handed out and not
// used yet, which it then is.
bool take_mark(std::string& uri) {
  const std::size_t at = uri.rfind(mark_parameter);
  if (at == std::string::npos || at == 0 || (uri[at - 1] != '?' && uri[at - 1] != '&')) return false;
  const std::string mark = uri.substr(at + mark_parameter.size());
  std::size_t slot = 0;
  const bool read = std::from_chars(mark.data(), mark.data() + mark.size(), slot).ec == std::errc();
  if (!read || slot >= slot_count || open_marks[slot].empty() || open_marks[slot] != mark) return false;
  open_marks[slot].clear();
  uri.erase(at - 1);
  return true;
}

gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* address = webkit_uri_request_get_uri(request);
  if (!address || !g_str_has_prefix(address, ipc_protocol.c_str())) return FALSE;
  std::string uri(address);
  if (!take_mark(uri)) {
    std::fputs("bridge: refused a call that its window's body guard did not send\n", stderr);
    return TRUE;  // cancels the load
  }
  webkit_uri_request_set_uri(request, uri.c_str());
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* install = jsc_context_evaluate(context, guard_script.data(), static_cast<gssize>(guard_script.size()));
  if (jsc_value_is_function(install)) {
    JSCValue* mark = jsc_value_new_function(context, "mark", G_CALLBACK(mark_address), nullptr, nullptr,
                                            G_TYPE_STRING, 1, G_TYPE_STRING);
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

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                              const GVariant* user_data) {
  const char* script = nullptr;
  const char* protocol = nullptr;
  g_variant_get(const_cast<GVariant*>(user_data), "(&s&s)", &script, &protocol);
  guard_script = script;
  ipc_protocol = protocol;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
