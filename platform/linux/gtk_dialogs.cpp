/*
 * Shows folder, message and confirmation dialogs without blocking: each method builds a dialog,
 * hands it to run_modal and returns, and the callback runs later from the main loop. run_modal
 * owns the response handling and the dialog's end, so the callers only translate a response code
 * into their result. The parent is given as a backend window and has to be mapped to its GTK
 * toplevel first.
 */
#include "platform/linux/gtk_dialogs.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

#include "platform/linux/web_window.hpp"

namespace platform::linux_backend {
namespace {

// The GTK toplevel that shows `window`'s web view, or null.
GtkWindow* toplevel_of(Window* window) {
  // Without a parent the dialogs get a null transient window, which GTK accepts.
  if (!window) return nullptr;
  // The list itself belongs to the caller but the widgets in it do not, so only the list is freed
  // below.
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item && !found; item = item->next) {
    if (!GTK_IS_BIN(item->data)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    // Matches only a toplevel whose direct child is the web view; a view nested in another
    // container would not be found.
    if (child && WEBKIT_IS_WEB_VIEW(child) && WebWindow::of_view(WEBKIT_WEB_VIEW(child)) == window) {
      found = GTK_WINDOW(item->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

// Shows `dialog` modal to `parent` and calls `on_response` with its response
// once; the dialog is destroyed afterwards. Should the dialog go without a
// response, `on_response` is dropped unanswered.
void run_modal(GtkWidget* dialog, std::move_only_function<void(GtkWidget*, int)> on_response) {
  using Handler = std::move_only_function<void(GtkWidget*, int)>;
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // The handler lives on the heap with the signal connection and is deleted with its closure, so a
  // dialog destroyed before any response still frees the callback.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
        auto& handler = *static_cast<Handler*>(data);
        // Emptied before the call, so a further response, even one that arrives while the callback
        // runs, finds nothing to call. The dialog still exists during the callback, which lets
        // pick_folder read its selection.
        if (handler) std::exchange(handler, nullptr)(GTK_WIDGET(self), response);
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      new Handler(std::move(on_response)), +[](gpointer data, GClosure*) { delete static_cast<Handler*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

GtkWidget* message_dialog(Window* parent, GtkMessageType type, GtkButtonsType buttons, const std::string& title,
                          const std::string& message) {
  // The text goes through "%s" so that a percent sign in it, as in "50% done", is shown and not
  // read as a format. The dialog is also destroyed along with its parent, in which case no
  // response comes.
  GtkWidget* dialog = gtk_message_dialog_new(toplevel_of(parent), GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons,
                                             "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  return dialog;
}

}  // namespace

void GtkDialogs::pick_folder(Window* parent,
                             std::move_only_function<void(std::optional<std::filesystem::path>)> done) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Select Folder", toplevel_of(parent),
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  // Only local folders can be given back as a file system path.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  // Starts in the home folder: the recent files, GTK's own start, offer no
  // folder to select.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Cancelling or closing the dialog gives an empty optional, as does an accepted selection that
  // has no local file name.
  run_modal(dialog, [done = std::move(done)](GtkWidget* self, int response) mutable {
    std::optional<std::filesystem::path> folder;
    if (response == GTK_RESPONSE_ACCEPT) {
      // GTK returns a newly allocated string, freed after the path has copied it.
      if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self))) {
        folder = std::filesystem::path(name);
        g_free(name);
      }
    }
    done(std::move(folder));
  });
}

void GtkDialogs::show_message(Window* parent, const std::string& title, const std::string& message,
                              std::move_only_function<void()> done) {
  GtkWidget* dialog = message_dialog(parent, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, title, message);
  // The response is ignored: closing the window counts as much as pressing OK.
  run_modal(dialog, [done = std::move(done)](GtkWidget*, int) mutable { done(); });
}

void GtkDialogs::confirm(Window* parent, const std::string& title, const std::string& message,
                         std::move_only_function<void(bool)> done) {
  GtkWidget* dialog = message_dialog(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, title, message);
  // Pressing Enter confirms, as OK is the default response.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Only OK gives true; Cancel, Escape and closing the window all give false.
  run_modal(dialog, [done = std::move(done)](GtkWidget*, int response) mutable { done(response == GTK_RESPONSE_OK); });
}

}  // namespace platform::linux_backend
