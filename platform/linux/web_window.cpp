#include "platform/linux/web_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "config/access_check.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/pending_answer.hpp"

namespace platform::linux_backend {
namespace {

constexpr const char* window_data_key = "tessaloom-window";
constexpr const char* message_handler_name = "tessaloom";

Origin origin_of(const char* uri) {
  return uri == nullptr ? Origin::remote : config::classify_origin(uri, page_origin);
}

// Turns a message of the page's bridge script into a call. The message is
// the JSON text {cmd, key, args, headers, url}.
std::optional<IncomingCall> parse_message(JSCValue* value, const std::string& label) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  g_autofree char* text = jsc_value_to_string(value);
  const auto message = Json::parse(text, nullptr, false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) return std::nullopt;

  IncomingCall call;
  call.command = message["cmd"].get<std::string>();
  call.key = message.value("key", std::string());
  call.body = message.contains("args") ? message["args"] : Json::object();
  if (const auto headers = message.find("headers"); headers != message.end() && headers->is_object()) {
    for (const auto& [name, header_value] : headers->items()) {
      if (header_value.is_string()) call.headers.emplace_back(name, header_value.get<std::string>());
    }
  }
  call.window_label = label;
  // The bridge script runs before the page's own scripts and only in
  // documents of the app's origin; it records the address the frame was
  // loaded from.
  const std::string url = message.value("url", std::string());
  call.origin = origin_of(url.c_str());
  return call;
}

std::string answer_text(const Answer& answer) {
  if (const auto* error = std::get_if<std::string>(&answer.value)) {
    return Json{{"ok", false}, {"error", *error}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  if (const auto* json = std::get_if<Json>(&answer.value)) {
    return Json{{"ok", true}, {"value", *json}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return Json{{"ok", false}, {"error", "the answer holds raw bytes; call the command with raw bytes"}}.dump();
}

using PendingReply = PendingAnswer<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* window = static_cast<WebWindow*>(data);
  auto call = parse_message(value, window->label());
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message");
    return TRUE;
  }
  auto context = add_ref(jsc_value_get_context(value));
  auto pending = std::make_shared<PendingReply>(webkit_script_message_reply_ref(reply));
  Backend& backend = window->backend();
  call->responder = Responder(
      call->command,
      [context = std::shared_ptr<JSCContext>(std::move(context)), pending](Answer answer) {
        const std::string text = answer_text(answer);
        GObjectPtr<JSCValue> result(jsc_value_new_string(context.get(), text.c_str()));
        webkit_script_message_reply_return_value(pending->answer(), result.get());
      },
      [&backend](std::function<void()> task) { backend.post(std::move(task)); });
  window->host().on_call(std::move(*call));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The window only ever shows the app's own page.
      if (origin_of(uri) == Origin::local) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<WebWindow*>(data);
  bool prevented = false;
  window->host().on_window_event(*window, CloseRequested(prevented));
  // The toplevel lives as long as the application: a close that no
  // handler cancels hides it.
  if (!prevented) window->hide();
  return TRUE;
}

gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* window = static_cast<WebWindow*>(data);
  window->host().on_window_event(*window, Focused{.focused = event->in != 0});
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* window = static_cast<WebWindow*>(data);
  window->host().on_window_event(*window, Resized{.width = event->width, .height = event->height});
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
  if (load_event != WEBKIT_LOAD_STARTED) return;
  auto* window = static_cast<WebWindow*>(data);
  window->host().on_window_event(*window, PageLoadStarted{});
}

}  // namespace

WebWindow::WebWindow(std::string label, WindowHost& host, Backend& backend)
    : label_(std::move(label)), host_(host), backend_(backend) {}

WebWindow::~WebWindow() {
  if (window_) gtk_widget_destroy(window_);
}

WebWindow* WebWindow::of_view(WebKitWebView* view) {
  return static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), window_data_key));
}

Result<std::unique_ptr<Window>> WebWindow::create(const config::WindowSpec& window_config, WindowHost& host,
                                                  WebKitWebContext* context, Backend& backend) {
  std::unique_ptr<WebWindow> window(new WebWindow(window_config.label, host, backend));
  window->build(window_config, context);
  return window;
}

void WebWindow::build(const config::WindowSpec& window_config, WebKitWebContext* context) {
  resizable_ = window_config.resizable;
  minimizable_ = window_config.minimizable;
  maximizable_ = window_config.maximizable;
  closable_ = window_config.closable;

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* gtk_window = GTK_WINDOW(window_);
  gtk_window_set_title(gtk_window, window_config.title.c_str());
  gtk_window_set_default_size(gtk_window, static_cast<int>(std::lround(window_config.width)),
                              static_cast<int>(std::lround(window_config.height)));
  gtk_window_set_resizable(gtk_window, window_config.resizable);
  gtk_window_set_decorated(gtk_window, window_config.decorations);
  gtk_window_set_deletable(gtk_window, window_config.closable);
  gtk_window_set_skip_taskbar_hint(gtk_window, window_config.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, window_config.skip_taskbar);
  gtk_window_set_keep_above(gtk_window, window_config.always_on_top);
  gtk_window_set_accept_focus(gtk_window, TRUE);
  gtk_window_set_focus_on_map(gtk_window, window_config.focus);
  if (window_config.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  if (window_config.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
      gtk_widget_set_visual(window_, visual);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& script : host_.page_scripts(label_)) {
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, message_handler_name, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + message_handler_name).c_str(),
                   G_CALLBACK(on_script_message), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content, nullptr));
  g_object_unref(content);
  g_object_set_data(G_OBJECT(view_), window_data_key, this);
  if (window_config.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect_data(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                          static_cast<WebWindow*>(self)->apply_window_functions();
                        }),
                        this, nullptr, G_CONNECT_AFTER);

  // The document "index.html" opens at the origin's root: the page's first
  // location is "/", which its router shows as the start route.
  const std::string path = window_config.url == "index.html" ? "" : window_config.url;
  const std::string address = std::string(page_origin) + "/" + path;
  webkit_web_view_load_uri(view_, address.c_str());
  if (window_config.visible) gtk_widget_show(window_);
}

// Tells the window manager which controls to offer (minimise, maximise,
// close); whether they are drawn is the window manager's choice.
void WebWindow::apply_window_functions() {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return;
  int functions = GDK_FUNC_MOVE;
  if (resizable_) functions |= GDK_FUNC_RESIZE;
  if (minimizable_) functions |= GDK_FUNC_MINIMIZE;
  if (maximizable_) functions |= GDK_FUNC_MAXIMIZE;
  if (closable_) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

bool WebWindow::is_visible() const { return gtk_widget_get_visible(window_); }

bool WebWindow::has_focus() const { return gtk_window_has_toplevel_focus(GTK_WINDOW(window_)); }

Result<> WebWindow::set_resizable(bool resizable) {
  resizable_ = resizable;
  gtk_window_set_resizable(GTK_WINDOW(window_), resizable);
  apply_window_functions();
  return {};
}

Result<> WebWindow::set_decorations(bool decorations) {
  gtk_window_set_decorated(GTK_WINDOW(window_), decorations);
  return {};
}

Result<> WebWindow::show() {
  gtk_widget_show(window_);
  apply_window_functions();
  return {};
}

Result<> WebWindow::set_focus() {
  gtk_window_present_with_time(GTK_WINDOW(window_), gtk_get_current_event_time());
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

Result<> WebWindow::hide() {
  gtk_widget_hide(window_);
  return {};
}

Result<> WebWindow::set_size(LogicalSize size) {
  gtk_window_resize(GTK_WINDOW(window_), std::max(1, static_cast<int>(std::lround(size.width))),
                    std::max(1, static_cast<int>(std::lround(size.height))));
  return {};
}

void WebWindow::evaluate_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace platform::linux_backend
