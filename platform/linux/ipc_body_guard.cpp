#include "platform/linux/ipc_body_guard.hpp"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/backend.hpp"

namespace platform::linux_backend {
namespace {

// Placeholder: PROTOCOL (a JSON string literal, the scheme with its colon).
// The script is a function of `mark`, the web process's: it takes an address
// of the ipc scheme and answers it with a mark that lets the request leave.
//
// It runs first in its window, so everything it uses is taken from the
// window before any other script could replace it; it calls through
// `Reflect` only, in strict mode, so that none of its functions shows the
// page its arguments or its caller. A call for the ipc scheme goes to the
// engine as a marked address (a string), a record without a prototype (no
// getter of the page is asked for a member) and a body checked to be a
// string, an ArrayBuffer or a view of one just before it is handed over; the
// rest is read from a Request the engine makes from what the caller gave.
// Like the engine's, `fetch` sends from the window it is called on (the
// error reporting takes it from a frame it removes at once and calls it on
// the top window). A window whose document is replaced by one of the same
// origin keeps its window object and is cleared again: the script then finds
// its own flag and leaves the window as it is.
constexpr std::string_view guard_template = R"js(((mark) => {
  "use strict";
  if ("__TESSALOOM_BODY_GUARD__" in window) return;
  Object.defineProperty(window, "__TESSALOOM_BODY_GUARD__", { value: true });
  const protocol = @PROTOCOL@;
  const global = window;
  const { apply, construct, getOwnPropertyDescriptor } = Reflect;
  const getter = (prototype, name) => getOwnPropertyDescriptor(prototype, name).get;
  const startsWith = String.prototype.startsWith;
  const TypeErrorType = TypeError;
  const RequestType = Request;
  const requestUrl = getter(Request.prototype, "url");
  const requestMethod = getter(Request.prototype, "method");
  const requestHeaders = getter(Request.prototype, "headers");
  const requestSignal = getter(Request.prototype, "signal");
  const readRequest = Request.prototype.arrayBuffer;
  const bufferLength = getter(ArrayBuffer.prototype, "byteLength");
  const isView = ArrayBuffer.isView;
  const engineFetch = global.fetch;
  const engineOpen = XMLHttpRequest.prototype.open;

  const goesToHost = (url) => apply(startsWith, url, [protocol]);
  const isTextOrBytes = (value) => {
    if (typeof value === "string" || apply(isView, undefined, [value])) return true;
    try {
      apply(bufferLength, value, []);
      return true;
    } catch {
      return false;
    }
  };

  global.fetch = async function fetch(input, init) {
    // Text or bytes given in `init` go out as they are (read once, here);
    // any other body is read from the Request.
    const given = init == null ? undefined : init.body;
    const request = construct(RequestType, [input, init]);
    const url = apply(requestUrl, request, []);
    if (!goesToHost(url)) return apply(engineFetch, this, [request]);
    const method = apply(requestMethod, request, []);
    let body = given;
    if (!isTextOrBytes(body)) {
      body = method === "GET" || method === "HEAD" ? undefined : await apply(readRequest, request, []);
      if (body !== undefined && !isTextOrBytes(body)) throw new TypeErrorType("the body was not read into bytes");
    }
    return apply(engineFetch, this, [mark(url), {
      __proto__: null,
      method,
      headers: apply(requestHeaders, request, []),
      body,
      signal: apply(requestSignal, request, []),
    }]);
  };

  // The engine sends a Blob to the ipc scheme as an empty body, and a form
  // holding one as a reference the host cannot read. (An address this test
  // misses is not marked, and its request does not leave the web process.)
  XMLHttpRequest.prototype.open = function open(method, url) {
    let host = false;
    try {
      host = goesToHost(apply(requestUrl, construct(RequestType, [`${url}`]), []));
    } catch {}
    if (host) throw new TypeErrorType("XMLHttpRequest does not reach the host; use fetch");
    return apply(engineOpen, this, arguments);
  };
}))js";

std::string guard_script(const std::string& protocol) {
  std::string script(guard_template);
  constexpr std::string_view placeholder = "@PROTOCOL@";
  script.replace(script.find(placeholder), placeholder.size(), nlohmann::json(protocol).dump());
  return script;
}

}  // namespace

Result<> install_ipc_body_guard(WebKitWebContext* context) {
  // The web process loads every module of the folder; the build puts this
  // one alone in its own.
  const std::filesystem::path module(TESSALOOM_IPC_BODY_GUARD_MODULE);
  std::error_code error;
  if (!std::filesystem::is_regular_file(module, error)) {
    return fail("the web process module " + module.string() + " is missing");
  }
  const std::string protocol = std::string(ipc_scheme) + ":";
  webkit_web_context_set_web_extensions_directory(context, module.parent_path().c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(ss)", guard_script(protocol).c_str(), protocol.c_str()));
  return {};
}

}  // namespace platform::linux_backend
