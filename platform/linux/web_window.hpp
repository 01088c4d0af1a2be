#pragma once

#include <memory>
#include <string>

#include "config/window_spec.hpp"
#include "platform/backend.hpp"
#include "platform/window.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace platform::linux_backend {

// A GTK toplevel holding one web view that shows the app's own page.
class WebWindow final : public Window {
 public:
  static Result<std::unique_ptr<Window>> create(const config::WindowSpec& window_config, WindowHost& host,
                                                WebKitWebContext* context, Backend& backend);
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

  WindowHost& host() const { return host_; }
  Backend& backend() const { return backend_; }

  // The window that shows `view`, or null.
  static WebWindow* of_view(WebKitWebView* view);

 private:
  WebWindow(std::string label, WindowHost& host, Backend& backend);
  void build(const config::WindowSpec& window_config, WebKitWebContext* context);
  void apply_window_functions();

  std::string label_;
  WindowHost& host_;
  Backend& backend_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool resizable_ = true;
  bool minimizable_ = true;
  bool maximizable_ = true;
  bool closable_ = true;
};

}  // namespace platform::linux_backend
