#include "platform/linux/ipc_body_guard.hpp"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/backend.hpp"
#include "platform/linux/body_guard_marks.hpp"

namespace platform::linux_backend {
namespace {

// Placeholders: PROTOCOL (a JSON string literal, the scheme with its colon)
// and MARK_HEADER (the same, the name of the mark's header, in lower case).
// The script is a function of `mark`, the web process's: each call answers a
// new mark that lets one call reach the host's reading of its body.
//
// It runs first in its window, so everything it uses is taken from the
// window before any other script could replace it; it calls through
// `Reflect` only, in strict mode, so that none of its functions shows the
// page its arguments or its caller. A call for the ipc scheme goes to the
// engine as an address (a string), a record without a prototype whose
// headers are a record without a prototype too (no getter or iterator of the
// page is asked for a member) and a body checked to be a string, an
// ArrayBuffer or a view of one just before it is handed over; the rest is
// read from a Request the engine makes from what the caller gave. The mark
// is made last, after every value the page could have a hand in is read, and
// goes into the headers' record only: no function of the page runs between
// its making and the engine taking the call, and the engine never shows a
// page the headers it sent. Like the engine's, `fetch` sends from the window
// it is called on (the error reporting takes it from a frame it removes at
// once and calls it on the top window). A window whose document is replaced
// by one of the same origin keeps its window object and is cleared again:
// the script then finds its own flag and leaves the window as it is.
constexpr std::string_view guard_template = R"js(((mark) => {
  "use strict";
  if ("__TESSALOOM_BODY_GUARD__" in window) return;
  Object.defineProperty(window, "__TESSALOOM_BODY_GUARD__", { value: true });
  const protocol = @PROTOCOL@;
  const markHeader = @MARK_HEADER@;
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
  const eachHeader = Headers.prototype.forEach;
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
    const headers = { __proto__: null };
    apply(eachHeader, apply(requestHeaders, request, []), [(value, name) => { headers[name] = value; }]);
    const signal = apply(requestSignal, request, []);
    headers[markHeader] = mark();
    return apply(engineFetch, this, [url, { __proto__: null, method, headers, body, signal }]);
  };

  // The engine sends a Blob to the ipc scheme as an empty body, and a form
  // holding one as a reference the host cannot read. (A request this test
  // misses carries no mark, and the host refuses it unread.)
  XMLHttpRequest.prototype.open = function open(method, url) {
    let host = false;
    try {
      host = goesToHost(apply(requestUrl, construct(RequestType, [`${url}`]), []));
    } catch {}
    if (host) throw new TypeErrorType("XMLHttpRequest does not reach the host; use fetch");
    return apply(engineOpen, this, arguments);
  };
}))js";

struct Guard {
  std::string script;
  BodyGuardMarks& marks;
};

std::string guard_script() {
  const auto fill = [](std::string& script, std::string_view placeholder, const std::string& value) {
    script.replace(script.find(placeholder), placeholder.size(), nlohmann::json(value).dump());
  };
  std::string script(guard_template);
  fill(script, "@PROTOCOL@", std::string(ipc_scheme) + ":");
  fill(script, "@MARK_HEADER@", std::string(body_guard_mark_header));
  return script;
}

// Gives each web process, as it starts, the script and a key of its own.
void on_web_process_start(WebKitWebContext* context, gpointer data) {
  auto* guard = static_cast<Guard*>(data);
  const BodyGuardKey key = guard->marks.issue_key();
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(sts)", guard->script.c_str(), static_cast<guint64>(key.process), key.secret.c_str()));
}

}  // namespace

Result<> install_ipc_body_guard(WebKitWebContext* context, BodyGuardMarks& marks) {
  // The web process loads every module of the folder; the build puts this
  // one alone in its own.
  const std::filesystem::path module(TESSALOOM_IPC_BODY_GUARD_MODULE);
  std::error_code error;
  if (!std::filesystem::is_regular_file(module, error)) {
    return fail("the web process module " + module.string() + " is missing");
  }
  webkit_web_context_set_web_extensions_directory(context, module.parent_path().c_str());
  g_signal_connect_data(context, "initialize-web-extensions", G_CALLBACK(on_web_process_start),
                        new Guard{guard_script(), marks},
                        [](gpointer data, GClosure*) { delete static_cast<Guard*>(data); }, GConnectFlags{});
  return {};
}

}  // namespace platform::linux_backend
