// The web engine alone, for the memory benchmark: a window of the app's size
// with one web view that shows an empty document, the engine's memory levers
// set as the app sets them. What the app holds beyond this is its own.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/linux/engine_memory.hpp"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const platform::linux_backend::EngineMemoryLevers levers;
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new_ephemeral();
  WebKitMemoryPressureSettings* memory_pressure = platform::linux_backend::web_process_memory_pressure(levers);
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager, "memory-pressure-settings", memory_pressure, nullptr));
  webkit_memory_pressure_settings_free(memory_pressure);
  g_object_unref(data_manager);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 360, 420);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  platform::linux_backend::set_drawing(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), levers);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>empty</title>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
}
