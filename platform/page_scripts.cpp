/*
 * Produces the script that gives the page its way to call the host, by filling four values into a
 * JavaScript template. In the page, plain calls go as JSON text through the WebKit message
 * handler, while calls that send or ask for bytes are POSTed to the ipc scheme; both carry the
 * key. Callbacks stay in a map on the page's side, and only their numbers need to travel. A frame
 * whose address is not under the page's origin leaves the script before anything is defined.
 */
#include "platform/page_scripts.hpp"

#include <nlohmann/json.hpp>

#include "platform/backend.hpp"

namespace platform {
namespace {

// Placeholders: KEY, LABEL, ORIGIN, IPC (JSON string literals).
constexpr std::string_view bridge_template = R"js((() => {
  const key = @KEY@;
  const label = @LABEL@;
  const pageOrigin = @ORIGIN@;
  const ipcBase = @IPC@;
  const frameUrl = String(location.href);
  if (!frameUrl.startsWith(pageOrigin + "/")) return;
  const handler = window.webkit.messageHandlers.tessaloom;
  const callbacks = new Map();
  let nextCallback = 1;

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);

  async function invokeWithBytes(cmd, args, headers) {
    const body = isBytes(args) ? args : JSON.stringify(args);
    const response = await fetch(ipcBase + encodeURIComponent(cmd), {
      method: "POST",
      body,
      headers: {
        ...headers,
        "Content-Type": isBytes(args) ? "application/octet-stream" : "application/json",
        "Tessaloom-Invoke-Key": key,
      },
    });
    if (response.status !== 200) throw await response.text();
    const type = response.headers.get("Content-Type") || "";
    if (type.startsWith("application/json")) return response.json();
    return new Uint8Array(await response.arrayBuffer());
  }

  // Resolves with the answer; rejects with the host's plain error string.
  // Raw bytes travel both ways over the ipc scheme: as arguments when `args`
  // holds bytes, as an answer when `options.bytes` asks for it.
  function invoke(cmd, args = {}, options = {}) {
    const headers = options.headers || {};
    if (isBytes(args) || options.bytes) return invokeWithBytes(cmd, args, headers);
    return handler
      .postMessage(JSON.stringify({ cmd, key, args, headers, url: frameUrl }))
      .then((text) => {
        const answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw answer.error;
      });
  }

  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, { callback, once });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(payload);
  }

  Object.defineProperty(window, "__TESSALOOM_INTERNALS__", {
    value: Object.freeze({
      invoke,
      transformCallback,
      unregisterCallback,
      runCallback,
      metadata: Object.freeze({ currentWindow: Object.freeze({ label }) }),
    }),
    writable: false,
    configurable: false,
  });
})();
)js";

// Replaces the first occurrence only, and the placeholder must be there: otherwise find gives npos
// and std::string::replace throws std::out_of_range.
void replace(std::string& text, std::string_view placeholder, const std::string& value) {
  text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

// The key lives in the script's closure and is not a member of the frozen object that the page
// sees.
std::string bridge_script(std::string_view key, std::string_view window_label) {
  using nlohmann::json;
  std::string script(bridge_template);
  // dump() writes the quotes and escapes as well, so the template has none around its
  // placeholders: a label main becomes "main", and a quote inside a label cannot end the literal.
  // It throws on text that is not valid UTF-8. Each search starts at the top of the script, so an
  // inserted value must not contain a placeholder that is still to be filled.
  replace(script, "@KEY@", json(std::string(key)).dump());
  replace(script, "@LABEL@", json(std::string(window_label)).dump());
  replace(script, "@ORIGIN@", json(std::string(page_origin)).dump());
  // The trailing slash matters, because the script appends the encoded command directly: a command
  // a/b is posted to a path ending in "localhost/a%2Fb".
  replace(script, "@IPC@", json(std::string(ipc_scheme) + "://localhost/").dump());
  return script;
}

}  // namespace platform
