// The host with a test probe: reads one JavaScript function body per line on
// standard input, runs it in the page of the first web view (awaiting a
// promise it returns) and writes {"ok", "value" | "error"} as one line on
// file descriptor 3; the lines "#overflow", "#overflow-worker" and "#fault"
// crash the host instead (see run_command). With TESSALOOM_PROBE_START_SCRIPT
// it also places that script in the page (see add_start_script); with
// TESSALOOM_PROBE_UPDATE_STALL_MS the updater's transfers fail after that many
// milliseconds without a byte instead of 60 s, with
// TESSALOOM_PROBE_UPDATE_CHECK_LIMIT_MS its checks after that many
// milliseconds in all instead of 2 minutes, and with
// TESSALOOM_PROBE_UPDATE_SPEED_WINDOW_MS its downloads under 1 KiB/s over a
// window of that many milliseconds instead of 60 s;
// TESSALOOM_PROBE_ENGINE_DEFAULTS leaves levers of the web engine's memory
// at the engine's defaults (see leave_engine_defaults). Everything else is
// the host as shipped.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/fatal.hpp"
#include "base/named_thread.hpp"
#include "base/stack_overflow.hpp"
#include "src/lib/start.hpp"

namespace {

constexpr int answer_fd = 3;

void write_answer(const nlohmann::json& answer) {
  const std::string line = answer.dump() + "\n";
  [[maybe_unused]] const auto written = ::write(answer_fd, line.data(), line.size());
}

WebKitWebView* find_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_BIN(widget)) return nullptr;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  return child ? find_view(child) : nullptr;
}

WebKitWebView* first_view() {
  GList* toplevels = gtk_window_list_toplevels();
  WebKitWebView* view = nullptr;
  for (GList* item = toplevels; item && !view; item = item->next) view = find_view(GTK_WIDGET(item->data));
  g_list_free(toplevels);
  return view;
}

void on_result(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    write_answer({{"ok", false}, {"error", error->message}});
    g_error_free(error);
    return;
  }
  char* json = jsc_value_to_json(value, 0);
  write_answer({{"ok", true}, {"value", json ? nlohmann::json::parse(json, nullptr, false) : nullptr}});
  g_free(json);
  g_object_unref(value);
}

// The script of TESSALOOM_PROBE_START_SCRIPT, placed in the view from the
// first call on: it runs at the start of every later document, before the
// page's own scripts, so a test that needs it loads the page again.
void add_start_script(WebKitWebView* view) {
  static bool added = false;
  const char* source = std::getenv("TESSALOOM_PROBE_START_SCRIPT");
  if (added || !source) return;
  added = true;
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

// Recurses until the stack is exhausted; the volatile buffer keeps each frame.
int exhaust_stack(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: depth only grows
  return exhaust_stack(depth + 1) + frame[0];
}

// Lines that are not script: "#overflow" exhausts the main thread's stack,
// "#overflow-worker" that of a thread started as the host starts its own
// ("probe worker"), "#fault" writes to an address that is never mapped.
bool run_command(const std::string& line) {
  if (line.starts_with("#overflow-worker")) {
    std::thread([] {
      base::enter_named_thread("probe worker");
      exhaust_stack(0);
    }).detach();
    return true;
  }
  if (line.starts_with("#overflow")) {
    exhaust_stack(0);
    return true;
  }
  if (line.starts_with("#fault")) {
    volatile std::uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
    return true;
  }
  return false;
}

// TESSALOOM_PROBE_ENGINE_DEFAULTS names the levers, separated by commas,
// that the memory benchmark turns off: "acceleration" (the views draw with
// the engine's default acceleration) and "pressure" (the web processes get
// the engine's default memory-pressure settings).
void leave_engine_defaults(platform::linux_backend::EngineMemoryLevers& levers) {
  const char* names = std::getenv("TESSALOOM_PROBE_ENGINE_DEFAULTS");
  if (!names) return;
  std::istringstream list(names);
  for (std::string name; std::getline(list, name, ',');) {
    if (name == "acceleration") {
      levers.software_drawing = false;
    } else if (name == "pressure") {
      levers.memory_pressure = false;
    } else if (!name.empty()) {
      std::fprintf(stderr, "probe: no engine lever named '%s'\n", name.c_str());
      std::exit(2);
    }
  }
}

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & (G_IO_HUP | G_IO_ERR)) return G_SOURCE_REMOVE;
  gchar* line = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    return G_SOURCE_REMOVE;
  }
  if (run_command(line)) {
    g_free(line);
    return G_SOURCE_CONTINUE;
  }
  WebKitWebView* view = first_view();
  if (!view) {
    write_answer({{"ok", false}, {"error", "no web view"}});
  } else {
    add_start_script(view);
    webkit_web_view_call_async_javascript_function(view, line, -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_result, nullptr);
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  base::set_thread_report_name("main");
  base::watch_stack_overflow();
  std::signal(SIGPIPE, SIG_IGN);
  // The answers are the probe's own: no web process may hold them. Marked
  // here, before the host starts any thread or process.
  ::fcntl(answer_fd, F_SETFD, FD_CLOEXEC);
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
  host::HostSettings settings;
  leave_engine_defaults(settings.engine_memory);
  if (const char* stall = std::getenv("TESSALOOM_PROBE_UPDATE_STALL_MS")) {
    settings.update_stall_limit = std::chrono::milliseconds(std::strtol(stall, nullptr, 10));
  }
  if (const char* limit = std::getenv("TESSALOOM_PROBE_UPDATE_CHECK_LIMIT_MS")) {
    settings.update_check_time_limit = std::chrono::milliseconds(std::strtol(limit, nullptr, 10));
  }
  if (const char* window = std::getenv("TESSALOOM_PROBE_UPDATE_SPEED_WINDOW_MS")) {
    settings.update_speed_floor.window = std::chrono::milliseconds(std::strtol(window, nullptr, 10));
  }
  host::run(settings);
}
