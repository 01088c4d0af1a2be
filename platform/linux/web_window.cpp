#include "platform/linux/web_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>

#include "config/access_check.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "config/build_settings.hpp"
#include "platform/bridge_message.hpp"
#include "platform/page_network_policy.hpp"

namespace platform::linux_backend {
namespace {

constexpr const char* window_data_key = "tessaloom-window";
constexpr const char* message_handler_name = "tessaloom";

Origin origin_of(const char* uri) {
  return uri == nullptr ? Origin::remote : config::classify_origin(uri, page_origin);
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

void refuse_as_malformed(WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_return_error_message(reply, std::string(malformed_message).c_str());
}

// A message of the page's bridge script, or of any other frame of the
// window. Its key is tested before anything else of it is read.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* window = static_cast<WebWindow*>(data);
  if (!jsc_value_is_string(value)) {
    refuse_as_malformed(reply);
    return TRUE;
  }
  g_autofree char* text = jsc_value_to_string(value);
  const auto key = read_message_key(text);
  if (!key) {
    refuse_as_malformed(reply);
    return TRUE;
  }
  if (!window->host().admits_key(*key)) {
    window->park_reply(reply);
    return TRUE;
  }
  auto message = read_message(text);
  if (!message) {
    refuse_as_malformed(reply);
    return TRUE;
  }

  // The answer is delivered on the main thread, and the objects it needs are
  // released there with the delivery.
  const std::string command = message->command;
  std::shared_ptr<JSCContext> context(add_ref(jsc_value_get_context(value)));
  std::shared_ptr<WebKitScriptMessageReply> answer_to(webkit_script_message_reply_ref(reply),
                                                      webkit_script_message_reply_unref);
  Backend& backend = window->backend();
  IncomingCall call{
      .command = std::move(message->command),
      .key = std::move(*key),
      .body = std::move(message->args),
      .headers = std::move(message->headers),
      .window_label = window->label(),
      // The bridge script runs before the page's own scripts and only in
      // documents of the app's origin; it records the address the frame was
      // loaded from.
      .origin = origin_of(message->url.c_str()),
      .responder = Responder(
          command,
          [context, answer_to](Answer answer) {
            const std::string answer_json = answer_text(answer);
            GObjectPtr<JSCValue> result(jsc_value_new_string(context.get(), answer_json.c_str()));
            webkit_script_message_reply_return_value(answer_to.get(), result.get());
          },
          [&backend](std::function<void()> task) { backend.post(std::move(task)); })};
  window->host().on_call(std::move(call));
  return TRUE;
}

// Runs `script` at the start of each document of the top frame, before its own scripts.
void add_user_script(WebKitUserContentManager* content, const std::string& script) {
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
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
  auto* window = static_cast<WebWindow*>(data);
  if (load_event == WEBKIT_LOAD_STARTED) window->host().on_window_event(*window, PageLoadStarted{});
  // The page that sent the parked calls is gone: no answer reaches it now.
  if (load_event == WEBKIT_LOAD_COMMITTED) window->release_parked_replies();
}

// The end that the wrong-key bound asks for itself is followed by its own
// load; any other end leaves the window without a page.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<WebWindow*>(data);
  // No answer reaches the page that sent the parked calls.
  window->release_parked_replies();
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed";
  window->host().on_window_event(*window, PageProcessEnded{why});
}

}  // namespace

WebWindow::WebWindow(std::string label, WindowHost& host, Backend& backend)
    : label_(std::move(label)), host_(host), backend_(backend) {}

WebWindow::~WebWindow() {
  if (window_) gtk_widget_destroy(window_);
  release_parked_replies();
}

void WebWindow::park_reply(WebKitScriptMessageReply* reply) {
  if (parked_replies_.size() < max_parked_replies) {
    parked_replies_.push_back(webkit_script_message_reply_ref(reply));
    return;
  }
  // Only a frame without the key sends such calls. Past the bound its page
  // ends with its web process, which no answer can reach any more, and the
  // app's page is loaded again.
  std::fputs("bridge: too many calls with a wrong key; the page is loaded again\n", stderr);
  webkit_web_view_terminate_web_process(view_);
  load_page_again();
}

void WebWindow::load_page_again() {
  release_parked_replies();
  webkit_web_view_load_uri(view_, address_.c_str());
}

void WebWindow::release_parked_replies() {
  for (auto* reply : parked_replies_) webkit_script_message_reply_unref(reply);
  parked_replies_.clear();
}

WebWindow* WebWindow::of_view(WebKitWebView* view) {
  return static_cast<WebWindow*>(g_object_get_data(G_OBJECT(view), window_data_key));
}

Result<std::unique_ptr<Window>> WebWindow::create(const config::WindowSpec& window_config, WindowHost& host,
                                                  WebKitWebContext* context, const EngineMemoryLevers& levers,
                                                  Backend& backend) {
  std::unique_ptr<WebWindow> window(new WebWindow(window_config.label, host, backend));
  window->build(window_config, context, levers);
  return window;
}

void WebWindow::build(const config::WindowSpec& window_config, WebKitWebContext* context,
                      const EngineMemoryLevers& levers) {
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
    add_user_script(content, script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, message_handler_name, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + message_handler_name).c_str(),
                   G_CALLBACK(on_script_message), this);

  // Every document of the view, its frames included, loads nothing from
  // outside the host but the error-reporting endpoint.
  const std::string policy = page_network_policy(config::build_settings::error_reporting_dsn);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content, "default-content-security-policy", policy.c_str(), nullptr));
  g_object_unref(content);
  g_object_set_data(G_OBJECT(view_), window_data_key, this);
  if (window_config.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  set_drawing(settings, levers);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<WebWindow*>(self)->fit_to_work_area();
                     return FALSE;
                   }),
                   this);
  g_signal_connect_data(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                          static_cast<WebWindow*>(self)->apply_window_functions();
                        }),
                        this, nullptr, G_CONNECT_AFTER);

  // The document "index.html" opens at the origin's root: the page's first
  // location is "/", which its router shows as the start route.
  const std::string path = window_config.url == "index.html" ? "" : window_config.url;
  address_ = std::string(page_origin) + "/" + path;
  webkit_web_view_load_uri(view_, address_.c_str());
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
  requested_size_ = size;
  fit_to_work_area();
  return {};
}

// Gives the window the size last asked for, but no higher than the work area
// of its monitor with the frame the window manager draws around it. The
// frame is known only once the window has been shown, so the size is fitted
// again each time the window is shown. Where the window lies is the window
// manager's to keep within the screen (openbox moves a window that grows
// past the bottom edge up).
void WebWindow::fit_to_work_area() {
  if (!requested_size_) return;
  const int width = std::max(1, static_cast<int>(std::lround(requested_size_->width)));
  int height = std::max(1, static_cast<int>(std::lround(requested_size_->height)));
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    if (gdk && gtk_widget_get_mapped(window_)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      frame_height_ = std::max(0, frame.height - gdk_window_get_height(gdk));
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    height = std::max(1, std::min(height, area.height - frame_height_));
  }
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void WebWindow::evaluate_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace platform::linux_backend
