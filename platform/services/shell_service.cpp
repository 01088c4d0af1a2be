/*
 * Lets a page hand links to the desktop. The injected script catches clicks and sends the address
 * back as an "open" command; `invoke` then checks it with `shell_opens`, whatever the script has
 * already tested, and passes it to the opener. The answer follows from the opener's callback, so
 * the responder travels with the request.
 */
#include "platform/services/shell_service.hpp"

#include "config/access_check.hpp"
#include "platform/services/arguments.hpp"

namespace platform {
namespace {

// Once the document is interactive, clicks inside its body on links with
// target "_blank" to one of the four kinds of address open outside.
constexpr std::string_view link_script = R"js((() => {
  const internals = window.__TESSALOOM_INTERNALS__;
  if (!internals) return;
  const beginnings = ["http://", "https://", "mailto:", "tel:"];
  function onClick(event) {
    for (let element = event.target; element; element = element.parentElement) {
      if (!element.matches || !element.matches("a")) continue;
      const address = element.href;
      if (address && beginnings.some((b) => address.startsWith(b)) && element.target === "_blank") {
        internals.invoke("plugin:shell|open", { path: address });
        event.preventDefault();
      }
      return;
    }
  }
  function attach() {
    document.body.addEventListener("click", onClick);
  }
  if (document.readyState === "interactive" || document.readyState === "complete") {
    attach();
  } else {
    window.addEventListener("DOMContentLoaded", attach, { once: true });
  }
})();
)js";

}  // namespace

bool shell_opens(std::string_view url) {
  for (const std::string_view beginning : {"http://", "https://", "mailto:", "tel:"}) {
    if (url.starts_with(beginning) && url.size() > beginning.size()) return true;
  }
  return false;
}

ShellService::ShellService(std::unique_ptr<SystemOpener> opener) : opener_(std::move(opener)) {}

std::vector<std::string> ShellService::page_scripts() const { return {std::string(link_script)}; }

void ShellService::invoke(App&, Invocation call) {
  if (call.command != "open") {
    return call.responder.reject(config::command_not_found("plugin:shell|" + call.command));
  }
  const Arguments args(call);
  auto url = args.text("path");
  if (!url) return call.responder.reject(url.error());
  // Only the default application opens anything: a program named by the
  // page is never started.
  if (args.find("with")) return call.responder.reject("Not allowed to open " + *url + " with a named program");
  if (!shell_opens(*url)) return call.responder.reject("Not allowed to open " + *url);
  // The responder is moved into the callback, so nothing after this call may answer through
  // `call`. The lambda is mutable because a captured responder would otherwise be const.
  opener_->open_url(*url, [responder = std::move(call.responder)](Result<> opened) mutable {
    if (!opened) return responder.reject(opened.error().message);
    responder.resolve(nullptr);
  });
}

}  // namespace platform
