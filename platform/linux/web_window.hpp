#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/window_spec.hpp"
#include "platform/backend.hpp"
#include "platform/linux/engine_memory.hpp"
#include "platform/window.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace platform::linux_backend {

// A GTK toplevel holding one web view that shows the app's own page.
class WebWindow final : public Window {
 public:
  static Result<std::unique_ptr<Window>> create(const config::WindowSpec& window_config, WindowHost& host,
                                                WebKitWebContext* context, const EngineMemoryLevers& levers,
                                                Backend& backend);
  ~WebWindow() override;

  const std::string& label() const override { return label_; }
  bool is_visible() const override;
  bool has_focus() const override;
  Result<> set_resizable(bool resizable) override;
  Result<> set_decorations(bool decorations) override;
  Result<> show() override;
  Result<> set_focus() override;
  Result<> hide() override;
  Result<> set_size(LogicalSize size) override;
  void evaluate_script(const std::string& script) override;
  void load_page_again() override;

  WindowHost& host() const { return host_; }
  Backend& backend() const { return backend_; }

  // Keeps the reply of a call refused for its key: releasing it would answer
  // the caller. Nothing else of the call is kept. Past `max_parked_replies`
  // the page is ended and loaded again.
  void park_reply(WebKitScriptMessageReply* reply);
  static constexpr std::size_t max_parked_replies = 4096;
  // Releases the parked replies once the page that sent them is gone.
  void release_parked_replies();

  // The window that shows `view`, or null.
  static WebWindow* of_view(WebKitWebView* view);

 private:
  WebWindow(std::string label, WindowHost& host, Backend& backend);
  void build(const config::WindowSpec& window_config, WebKitWebContext* context, const EngineMemoryLevers& levers);
  void apply_window_functions();
  void fit_to_work_area();

  std::string label_;
  WindowHost& host_;
  Backend& backend_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool resizable_ = true;
  bool minimizable_ = true;
  bool maximizable_ = true;
  bool closable_ = true;
  std::string address_;  // of the app's page
  std::optional<LogicalSize> requested_size_;
  int frame_height_ = 0;  // what the window manager's frame adds, once seen
  std::vector<WebKitScriptMessageReply*> parked_replies_;
};

}  // namespace platform::linux_backend
