/*
 * Answers the web view's requests for two custom URI schemes. A page request is served at once by
 * the window's host. An ipc request is first tested for its key and mark, then becomes a
 * PendingCall that owns the request while its body is read chunk by chunk. The complete body is
 * parsed as JSON or kept as bytes and goes to the host with a Responder, which writes the answer
 * back through finish. A step that touches the body belongs after both tests.
 */
#include "platform/linux/scheme_handlers.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "config/access_check.hpp"
#include "platform/bridge_message.hpp"
#include "platform/linux/body_guard_marks.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/web_window.hpp"

namespace platform::linux_backend {
namespace {

constexpr const char* key_header = "Tessaloom-Invoke-Key";

void finish(WebKitURISchemeRequest* request, int status, const Headers& headers, Bytes body) {
  // The bytes move to the heap because the engine reads the stream after this function returns.
  // The GBytes deletes them when its last reference goes; the stream holds its own, so the local
  // one can be dropped below.
  auto* buffer = new Bytes(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      buffer->data(), buffer->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, buffer);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);

  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    // The response keeps its content type apart from its header list, so this header is set in
    // both places, whatever the case of its name.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_page_request(WebKitURISchemeRequest* request, gpointer) {
  WebWindow* window = WebWindow::of_view(webkit_uri_scheme_request_get_web_view(request));
  if (!window) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no window for this view");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto page = window->host().serve_page(webkit_uri_scheme_request_get_uri(request));
  finish(request, page.status, page.headers, std::move(page.body));
}

std::string percent_decode(std::string_view text) {
  // GLib answers null for an invalid escape, and the text is then used undecoded.
  g_autofree char* decoded = g_uri_unescape_string(std::string(text).c_str(), nullptr);
  return decoded ? decoded : std::string(text);
}

Headers cors_headers() {
  return {{"Access-Control-Allow-Origin", std::string(page_origin)},
          {"Access-Control-Allow-Methods", "POST"},
          {"Access-Control-Allow-Headers", "*"},
          {"Access-Control-Expose-Headers", "*"}};
}

// Carries the CORS headers too, since without them the page's fetch would fail and the script
// could not read the error text.
void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
  Headers headers = cors_headers();
  headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  finish(request, 400, headers, Bytes(text.begin(), text.end()));
}

// The most a call other than a file write may carry as its body; a file
// write carries the file.
constexpr std::size_t max_call_body = 8 * 1024 * 1024;
constexpr std::string_view file_write_command = "plugin:fs|write_file";

// A call whose key was accepted, while its body is read.
struct PendingCall {
  // Holds a reference of its own, because the scheme callback returns long before the body is
  // read.
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> body;
  Bytes data;
  std::size_t limit = max_call_body;
  IncomingCall call;
  bool json = false;
};

void deliver(std::unique_ptr<PendingCall> pending);

// Reads one chunk of at most 1 MiB and, from its callback, asks for the next, so only one read
// runs at a time. Ownership of the call passes through the raw callback pointer: release() gives
// it up here and the callback wraps it again first thing, so each early return there frees the
// call.
void read_more(std::unique_ptr<PendingCall> pending) {
  GInputStream* stream = pending->body.get();
  g_input_stream_read_bytes_async(
      stream, 1 << 20, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
        GError* error = nullptr;
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (!chunk) {
          const std::string text = std::string("cannot read the call's body: ") + error->message;
          g_error_free(error);
          finish_with_error(pending->request.get(), text);
          return;
        }
        gsize size = 0;
        const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
        // An empty chunk marks the end of the stream; the body is complete.
        if (size == 0) {
          g_bytes_unref(chunk);
          deliver(std::move(pending));
          return;
        }
        // Compares with the room left instead of adding the sizes, which could overflow when the
        // limit is the largest size_t. The subtraction cannot wrap, as data never grows past the
        // limit. With 8388608 allowed and 8000000 read, a chunk of 388608 bytes still fits and one
        // of 388609 ends the call.
        if (size > pending->limit - pending->data.size()) {
          g_bytes_unref(chunk);
          finish_with_error(pending->request.get(), "the body of command " + pending->call.command +
                                                        " is larger than " + std::to_string(pending->limit) +
                                                        " bytes");
          return;
        }
        pending->data.insert(pending->data.end(), bytes, bytes + size);
        g_bytes_unref(chunk);
        read_more(std::move(pending));
      },
      pending.release());
}

// Turns the complete body into the call's arguments and hands the call to the host. JSON that
// cannot be read is answered here, and the host never sees that call.
void deliver(std::unique_ptr<PendingCall> pending) {
  WebWindow* window = WebWindow::of_view(webkit_uri_scheme_request_get_web_view(pending->request.get()));
  if (!window) return;
  if (pending->json) {
    auto json = read_arguments(std::string_view(reinterpret_cast<const char*>(pending->data.data()),
                                                pending->data.size()));
    if (!json) {
      finish_with_error(pending->request.get(), std::string(malformed_message));
      return;
    }
    pending->call.body = std::move(*json);
  } else {
    pending->call.body = std::move(pending->data);
  }
  // The answer is delivered on the main thread, and the request is released
  // there with the delivery.
  std::shared_ptr<WebKitURISchemeRequest> request(pending->request.release(), GObjectUnref());
  // The responder keeps this reference for posting its answer, so the backend must still exist
  // when the answer is given.
  Backend& backend = window->backend();
  pending->call.responder = Responder(
      pending->call.command,
      [request](Answer answer) {
        Headers headers = cors_headers();
        // The type held by the answer picks the reply: a string is an error with status 400, Json
        // goes out as text and Bytes go out raw, both with status 200.
        if (const auto* error = std::get_if<std::string>(&answer.value)) {
          finish_with_error(request.get(), *error);
        } else if (const auto* json = std::get_if<Json>(&answer.value)) {
          // Invalid UTF-8 in a string is written as the replacement character; the default handler
          // would throw here, inside the delivery of an answer.
          const std::string text = json->dump(-1, ' ', false, Json::error_handler_t::replace);
          headers.emplace_back("Content-Type", "application/json");
          finish(request.get(), 200, headers, Bytes(text.begin(), text.end()));
        } else {
          headers.emplace_back("Content-Type", "application/octet-stream");
          finish(request.get(), 200, headers, std::move(std::get<Bytes>(answer.value)));
        }
      },
      [&backend](std::function<void()> task) { backend.post(std::move(task)); });
  window->host().on_call(std::move(pending->call));
}

// Ends a call unread: the engine holds its body for as long as the request
// is open, so it ends at once, as a load that failed: no status, no text.
void refuse(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// A call with raw bytes. Its key and the mark of its window's body guard, in
// headers, are tested before the body is touched: a call with a wrong key or
// without a mark not taken yet is ended unread.
void serve_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  WebWindow* window = WebWindow::of_view(webkit_uri_scheme_request_get_web_view(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!window) return;
  // A CORS preflight names the custom headers but does not carry their values, so it has no key or
  // mark to test and must be answered before those tests.
  if (g_strcmp0(method, "OPTIONS") == 0) {
    finish(request, 204, cors_headers(), {});
    return;
  }

  auto pending = std::make_unique<PendingCall>();
  IncomingCall& call = pending->call;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, key_header) : nullptr;
  if (!window->host().admits_key(key ? key : "")) {
    refuse(request);
    return;
  }
  const std::string mark_header(body_guard_mark_header);
  const char* mark = headers ? soup_message_headers_get_one(headers, mark_header.c_str()) : nullptr;
  // Tested after the key, so that a call with a wrong key does not use up a mark.
  if (!static_cast<BodyGuardMarks*>(data)->take(mark ? mark : "")) {
    std::fputs("bridge: refused a call that its window's body guard did not send\n", stderr);
    refuse(request);
    return;
  }

  pending->request = add_ref(request);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  // Drops one leading slash before decoding, so "/plugin%3Afs%7Cwrite_file" becomes
  // "plugin:fs|write_file". The comparison that lifts the size limit below needs this decoded
  // form.
  call.command = percent_decode(std::string_view(path).substr(path.starts_with('/') ? 1 : 0));
  call.key = key;
  call.window_label = window->label();
  if (call.command == file_write_command) pending->limit = std::numeric_limits<std::size_t>::max();

  std::string origin;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    // The key and the mark stay out of the headers passed on with the call. Origin and
    // Content-Type are left out as well, being turned into call.origin and the json flag.
    if (g_ascii_strcasecmp(name, key_header) == 0 || g_ascii_strcasecmp(name, mark_header.c_str()) == 0) continue;
    if (g_ascii_strcasecmp(name, "Origin") == 0) {
      origin = value;
    } else if (g_ascii_strcasecmp(name, "Content-Type") == 0) {
      // A prefix test, so that "application/json; charset=utf-8" counts as JSON too. Without this
      // header the body stays raw bytes.
      pending->json = g_str_has_prefix(value, "application/json");
    } else {
      call.headers.emplace_back(name, value);
    }
  }
  // The engine sets Origin from the frame that made the request; a page
  // cannot choose it.
  call.origin = config::classify_origin(origin, page_origin);

  // The returned stream is a reference the caller owns, which reset takes over. A request without
  // a body skips the reading and is delivered with empty data.
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    pending->body.reset(body);
    read_more(std::move(pending));
  } else {
    deliver(std::move(pending));
  }
}

}  // namespace

// Both schemes are registered as secure, so that a page on one may call the other without being
// blocked as mixed content, and as CORS enabled, so that cross-origin requests to them are
// possible. The ipc handler keeps a plain pointer to marks, which must therefore outlive the
// context's use of it.
void register_scheme_handlers(WebKitWebContext* context, BodyGuardMarks& marks) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  const std::string page(page_scheme);
  const std::string ipc(ipc_scheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, page.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, ipc.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ipc.c_str());
  webkit_web_context_register_uri_scheme(context, page.c_str(), serve_page_request, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, ipc.c_str(), serve_ipc_request, &marks, nullptr);
}

}  // namespace platform::linux_backend
