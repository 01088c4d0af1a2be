/*
 * Sets up GTK and the web engine, creates windows and tray icons, and runs the main loop. init
 * must succeed before windows are created, since they share the web context it builds. Work from
 * other threads enters through post, which queues it for the main loop.
 */
#include "platform/linux/gtk_backend.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "config/known_folders.hpp"
#include "platform/linux/ipc_body_guard.hpp"
#include "platform/linux/linux_tray_icon.hpp"
#include "platform/linux/web_window.hpp"
#include "platform/linux/scheme_handlers.hpp"
#include "platform/linux/script_engine.hpp"

namespace platform::linux_backend {

GtkBackend::GtkBackend(EngineMemoryLevers levers) : levers_(levers) {}

// Tray icons go first, then this object's reference to the web context. The marks are a member, so
// they are destroyed only after this body has run and outlast that release.
GtkBackend::~GtkBackend() {
  tray_icons_.clear();
  if (web_context_) g_object_unref(web_context_);
}

Result<> GtkBackend::init(const BackendOptions& options) {
  // Names the application's windows for the window manager (their class).
  g_set_prgname(options.identifier.c_str());
  // Unlike gtk_init, the check returns on failure instead of ending the process, so the caller
  // gets an error that names the display.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    return fail("cannot open the display " +
                std::string(display            ? display
                            : wayland_display  ? wayland_display
                                               : "(neither DISPLAY nor WAYLAND_DISPLAY is set)"));
  }
  // The web view keeps its data below the local data folder; without one,
  // for the run only.
  const auto folder = config::variable_folder("$APPLOCALDATA", config::KnownFolders::from_environment(),
                                              options.identifier);
  // With a local data folder, website data goes to its "webview" subfolder and the cache to
  // "webview/cache"; the ephemeral manager writes nothing to disk.
  WebKitWebsiteDataManager* data_manager =
      folder ? webkit_website_data_manager_new("base-data-directory", (*folder / "webview").c_str(),
                                               "base-cache-directory", (*folder / "webview" / "cache").c_str(),
                                               nullptr)
             : webkit_website_data_manager_new_ephemeral();
  // May be null, which leaves the context at the engine's default. The settings can only be given
  // while the context is constructed, hence g_object_new with properties.
  WebKitMemoryPressureSettings* memory_pressure = web_process_memory_pressure(levers_);
  web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                                  "memory-pressure-settings", memory_pressure, nullptr));
  // The context keeps its own copy of the settings and its own reference to the data manager, so
  // both local ones are released here.
  if (memory_pressure) webkit_memory_pressure_settings_free(memory_pressure);
  g_object_unref(data_manager);
  register_scheme_handlers(web_context_, body_guard_marks_);
  // On failure the context stays in web_context_, and the destructor releases it.
  if (auto guarded = install_ipc_body_guard(web_context_, body_guard_marks_); !guarded) return guarded;
  // Its fault handlers are in place from here on, before any window.
  start_script_engine();
  return {};
}

Result<std::unique_ptr<Window>> GtkBackend::create_window(const config::WindowSpec& window_config, WindowHost& host) {
  return WebWindow::create(window_config, host, web_context_, levers_, *this);
}

Result<std::optional<TrayHostPresence>> GtkBackend::create_tray_icon(const TrayIconOptions& options, TrayHost& host) {
  // The backend keeps the icon until its own destruction; the caller gets only the icon's
  // presence.
  tray_icons_.push_back(std::make_unique<LinuxTrayIcon>(options, host));
  return tray_icons_.back()->presence();
}

void GtkBackend::run_loop() { gtk_main(); }

void GtkBackend::quit_loop() {
  // gtk_main_quit is valid only inside a running loop, so a quit before run_loop has no effect and
  // is not remembered.
  if (gtk_main_level() > 0) gtk_main_quit();
}

// Callable from any thread, since g_idle_add_full is. The task is boxed on the heap, and the
// destroy notification deletes it whether it ran or its source was removed first.
void GtkBackend::post(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  // Default priority puts tasks ahead of GTK's redraws and ordinary idle work; tasks of equal
  // priority run in the order posted.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removes the source, so that each task runs once.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace platform::linux_backend
