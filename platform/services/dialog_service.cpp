/*
 * Answers the page's dialog commands by passing each dialog a callback that owns the call's
 * responder. `invoke` therefore returns while the dialog may still be open, and the page's promise
 * settles when the callback runs. Calls refused for their arguments or command are rejected at
 * once, without a dialog.
 */
#include "platform/services/dialog_service.hpp"

#include "config/access_check.hpp"
#include "platform/app.hpp"
#include "platform/services/arguments.hpp"

namespace platform {
namespace {

// alert sends the message and returns at once; confirm answers a promise of
// the user's choice.
constexpr std::string_view dialog_script = R"js((() => {
  const internals = window.__TESSALOOM_INTERNALS__;
  if (!internals) return;
  const text = (args) => (args.length === 0 ? "" : String(args[0]));
  window.alert = function alert(...args) {
    internals.invoke("plugin:dialog|message", { message: text(args) });
  };
  window.confirm = function confirm(...args) {
    return internals.invoke("plugin:dialog|confirm", { message: text(args) });
  };
})();
)js";

}  // namespace

DialogService::DialogService(std::shared_ptr<PickedPaths> picked, std::unique_ptr<Dialogs> dialogs)
    : picked_(std::move(picked)), dialogs_(std::move(dialogs)) {}

std::vector<std::string> DialogService::page_scripts() const { return {std::string(dialog_script)}; }

void DialogService::invoke(App& app, Invocation call) {
  const Arguments args(call);
  Window* parent = app.get_window(call.window_label);

  if (call.command == "open") {
    const Json* options = args.find("options");
    // With a Json default, `value` returns the member whatever its type, so "true" or 1 compares
    // unequal to true instead of throwing. Missing options leave both flags false, and the call is
    // then refused for lack of `directory`.
    const bool folder = options && options->is_object() && options->value("directory", Json(false)) == true;
    const bool several = options && options->is_object() && options->value("multiple", Json(false)) == true;
    if (!folder || several) {
      return call.responder.reject(args.invalid("options", "only the dialog for one folder is available"));
    }
    // The callback shares ownership of the picked paths, so it can record the folder without
    // reaching back into the service.
    dialogs_->pick_folder(parent, [picked = picked_, responder = std::move(call.responder)](
                                      std::optional<std::filesystem::path> folder) mutable {
      // Cancelling is an ordinary answer, null, not a rejection.
      if (!folder) return responder.resolve(nullptr);
      // The folder joins the scope before the page gets its answer; in the other order, a file
      // call sent straight after the answer could be refused.
      picked->add(*folder);
      responder.resolve(folder->string());
    });
    return;
  }

  if (call.command == "message" || call.command == "confirm") {
    auto message = args.text("message");
    if (!message) return call.responder.reject(message.error());
    const Json* title = args.find("title");
    // A title that is absent, null or not a string falls back to the product's name, while a bad
    // `message` rejects the call.
    const std::string shown_title = title && title->is_string() ? title->get<std::string>() : app.context().product.name;
    if (call.command == "message") {
      dialogs_->show_message(parent, shown_title, *message,
                             [responder = std::move(call.responder)]() mutable { responder.resolve(nullptr); });
    } else {
      dialogs_->confirm(parent, shown_title, *message,
                        [responder = std::move(call.responder)](bool yes) mutable { responder.resolve(yes); });
    }
    return;
  }

  call.responder.reject(config::command_not_found("plugin:dialog|" + call.command));
}

}  // namespace platform
