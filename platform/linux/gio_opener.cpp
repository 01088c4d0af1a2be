/*
 * Opens paths and addresses through one asynchronous GIO launch, which reports success or GIO's
 * error message to the callback. Paths are first turned into file URIs; addresses go in as they
 * are.
 */
#include "platform/linux/gio_opener.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace platform::linux_backend {
namespace {

using Done = std::move_only_function<void(Result<>)>;

// The callback moves to the heap because the launch ends after this function has returned; the
// completion handler takes it back and frees it on both outcomes.
void launch(const char* uri, Done done) {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  g_app_info_launch_default_for_uri_async(
      uri, G_APP_LAUNCH_CONTEXT(context), nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*done)({});
        } else {
          (*done)(fail(error->message));
          g_error_free(error);
        }
      },
      new Done(std::move(done)));
  g_object_unref(context);
}

}  // namespace

void GioOpener::open_path(const std::filesystem::path& path, Done done) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  launch(uri, std::move(done));
  g_free(uri);
  g_object_unref(file);
}

void GioOpener::open_url(const std::string& url, Done done) { launch(url.c_str(), std::move(done)); }

}  // namespace platform::linux_backend
