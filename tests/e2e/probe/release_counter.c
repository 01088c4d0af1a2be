// Loaded into the host under test (LD_PRELOAD): watches the host's own
// releases of engine and toolkit objects (g_object_unref of WebKit, JSC, GTK
// and GDK types, webkit_script_message_reply_unref) and writes one line to
// the file named by TESSALOOM_RELEASE_LOG for each one made off the main
// thread. The file starts with "loaded" and gains "main thread seen" with
// the first release on the main thread, which shows the watch is in place.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <glib-object.h>
#include <link.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int log_fd = -1;
static void* program_base;
static bool main_thread_seen;

static void write_line(const char* text) {
  if (log_fd >= 0) (void)!write(log_fd, text, strlen(text));
}

static int first_object(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  *(void**)data = (void*)info->dlpi_addr;
  return 1;  // the first object is the program itself
}

__attribute__((constructor)) static void start(void) {
  char program[4096] = {0};
  const char* log = getenv("TESSALOOM_RELEASE_LOG");
  // The engine's helper processes inherit the preload; only the host counts.
  if (!log || readlink("/proc/self/exe", program, sizeof program - 1) < 0 ||
      !strstr(program, "tessaloom_probe")) {
    return;
  }
  dl_iterate_phdr(first_object, &program_base);
  log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  write_line("loaded\n");
}

static bool watched_type(const char* name) {
  return strncmp(name, "WebKit", 6) == 0 || strncmp(name, "JSC", 3) == 0 || strncmp(name, "Gtk", 3) == 0 ||
         (strncmp(name, "Gdk", 3) == 0 && strncmp(name, "GdkPixbuf", 9) != 0);
}

// Counts a release that the host's own code made.
static void note(const char* type, void* caller) {
  Dl_info where;
  if (log_fd < 0 || !dladdr(caller, &where) || where.dli_fbase != program_base) return;
  if (gettid() == getpid()) {
    if (!main_thread_seen) {
      main_thread_seen = true;
      write_line("main thread seen\n");
    }
    return;
  }
  char line[256];
  snprintf(line, sizeof line, "released off the main thread: %s\n", type);
  write_line(line);
}

void g_object_unref(gpointer object) {
  static void (*real)(gpointer);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "g_object_unref");
  if (object && G_IS_OBJECT(object) && watched_type(G_OBJECT_TYPE_NAME(object))) {
    note(G_OBJECT_TYPE_NAME(object), __builtin_return_address(0));
  }
  real(object);
}

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

void webkit_script_message_reply_unref(WebKitScriptMessageReply* reply) {
  static void (*real)(WebKitScriptMessageReply*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "webkit_script_message_reply_unref");
  note("WebKitScriptMessageReply", __builtin_return_address(0));
  real(reply);
}
