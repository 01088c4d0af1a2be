/*
 * Opens paths for the page in three stages: invoke checks the arguments on the calling thread, a
 * worker tests the path against the permission scopes, and a task posted to the app performs the
 * launch. The call's responder moves along with the work, so each branch that ends the call
 * answers it exactly once. The page script works apart from this, turning outside link clicks into
 * calls of their own.
 */
#include "platform/services/opener_service.hpp"

#include "config/access_check.hpp"
#include "config/opener_scope.hpp"
#include "platform/app.hpp"
#include "platform/services/arguments.hpp"
#include "platform/services/call_grants.hpp"

namespace platform {
namespace {

// Clicks on links to another origin that open in a new window (target
// "_blank", or Ctrl or Shift held) go to the opener instead.
constexpr std::string_view link_script = R"js((() => {
  const internals = window.__TESSALOOM_INTERNALS__;
  if (!internals) return;
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof Node && node.nodeName === "A");
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (url.origin === window.location.origin || !schemes.includes(url.protocol)) return;
    event.preventDefault();
    internals.invoke("plugin:opener|open_url", { url: link.href });
  });
})();
)js";

// Combines the scope of the call's own grants with the opener's global scope. A failure to obtain
// either one is returned as the refusal, so the path is never judged on half the rules.
std::expected<void, std::string> check_scope(const App& app, const std::vector<config::CommandGrant>& grants,
                                             const std::filesystem::path& path,
                                             const std::optional<std::string>& program) {
  const auto& table = app.context().permissions;
  auto command = table.command_scope_for<config::OpenerScopeEntry>(grants);
  if (!command) return std::unexpected(command.error());
  auto global = table.global_scope_for<config::OpenerScopeEntry>("opener");
  if (!global) return std::unexpected(global.error());
  return config::check_open_path(path, program, *command, **global);
}

}  // namespace

OpenerService::OpenerService(std::unique_ptr<SystemOpener> opener) : opener_(std::move(opener)) {}

std::vector<std::string> OpenerService::page_scripts() const { return {std::string(link_script)}; }

void OpenerService::invoke(App& app, Invocation call) {
  if (call.command != "open_path") {
    return call.responder.reject(config::command_not_found("plugin:opener|" + call.command));
  }
  const Arguments args(call);
  auto path = args.text("path");
  if (!path) return call.responder.reject(path.error());
  // A NUL would end the path early in C file calls: "/a/b\0c" could be checked as one name and
  // opened as "/a/b".
  if (path->contains('\0')) return call.responder.reject(args.invalid("path", config::nul_refusal));
  std::optional<std::string> program;
  if (const Json* with = args.find("with")) {
    if (!with->is_string()) return call.responder.reject(args.invalid("with", "expected a program name"));
    program = with->get<std::string>();
  }

  // The grants are worked out while the call is still whole, because its responder is moved away
  // below and the worker outlives this function's locals.
  auto grants = call_grants(app, call, name());
  // The task owns its path, program, grants and responder, but holds the service and the app by
  // reference, so both must outlive it. It is mutable so that the responder can be moved out
  // again.
  checks_.submit([this, &app, path = std::filesystem::path(*path), program = std::move(program),
                  grants = std::move(grants), responder = std::move(call.responder)]() mutable {
    // The scope is tested first, so a call naming a program gets the scope's error if that
    // refuses, and the fixed refusal below only if it passes.
    if (auto allowed = check_scope(app, grants, path, program); !allowed) return responder.reject(allowed.error());
    // Only the default application opens anything here: a program named by
    // the page is never started.
    if (program) return responder.reject("Not allowed to open path " + path.string() + " with " + *program);
    // The launch belongs to the main thread; a posted task must be copyable.
    auto answer = std::make_shared<Responder>(std::move(responder));
    app.post([this, path = std::move(path), answer] {
      // The page's promise settles when the opener reports back, not when the launch is requested.
      opener_->open_path(path, [answer](Result<> opened) {
        if (!opened) return answer->reject(opened.error().message);
        answer->resolve(nullptr);
      });
    });
  });
}

}  // namespace platform
