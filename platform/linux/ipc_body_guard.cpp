#include "platform/linux/ipc_body_guard.hpp"

#include <nlohmann/json.hpp>

#include "platform/backend.hpp"

namespace platform::linux_backend {
namespace {

// Placeholder: PROTOCOL (a JSON string literal, the scheme with its colon).
// A Request is told apart by the brand check of its own getter, so that one
// made in another frame of the page is known too.
constexpr std::string_view guard_template = R"js((() => {
  const protocol = @PROTOCOL@;
  const engineFetch = window.fetch;
  const requestUrl = Object.getOwnPropertyDescriptor(Request.prototype, "url").get;
  const isRequest = (value) => {
    try {
      requestUrl.call(value);
      return true;
    } catch {
      return false;
    }
  };
  // An address the engine cannot read is left to the engine to refuse.
  const goesToHost = (address) => {
    try {
      return new URL(address, location.href).protocol === protocol;
    } catch {
      return false;
    }
  };
  const isTextOrBytes = (body) =>
    body == null || typeof body === "string" || body instanceof ArrayBuffer || ArrayBuffer.isView(body);

  window.fetch = async function fetch(input, init) {
    const request = isRequest(input) ? input : null;
    const body = init?.body !== undefined ? init.body : request?.body;
    if (isTextOrBytes(body) || !goesToHost(request ? request.url : input)) return engineFetch.call(this, input, init);
    const whole = new Request(input, init);
    const bytes = await whole.arrayBuffer();
    return engineFetch.call(this, whole.url, {
      method: whole.method,
      headers: whole.headers,
      body: bytes,
      signal: whole.signal,
    });
  };
})();
)js";

}  // namespace

std::string ipc_body_guard_script() {
  std::string script(guard_template);
  constexpr std::string_view placeholder = "@PROTOCOL@";
  script.replace(script.find(placeholder), placeholder.size(),
                 nlohmann::json(std::string(ipc_scheme) + ":").dump());
  return script;
}

}  // namespace platform::linux_backend
