#pragma once

// An in-process backend for tests: windows and tray icons are records, the
// event loop runs queued tasks and scripted steps until an exit is asked
// for, and every window operation is written to one log.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/backend.hpp"

namespace platform::fake {

class FakeBackend;

class FakeWindow final : public Window {
 public:
  FakeWindow(const config::WindowSpec& window_config, WindowHost& host, FakeBackend& backend);

  const std::string& label() const override { return label_; }
  bool is_visible() const override { return visible_; }
  bool has_focus() const override { return focused_; }
  Result<> set_resizable(bool resizable) override;
  Result<> set_decorations(bool decorations) override;
  Result<> show() override;
  Result<> set_focus() override;
  Result<> hide() override;
  Result<> set_size(LogicalSize size) override;
  void evaluate_script(const std::string& script) override;
  void load_page_again() override;

  WindowHost& host() const { return host_; }
  bool resizable() const { return resizable_; }
  bool decorated() const { return decorated_; }
  LogicalSize size() const { return size_; }
  const std::vector<std::string>& scripts() const { return scripts_; }

 private:
  Result<> record(const std::string& operation);

  std::string label_;
  WindowHost& host_;
  FakeBackend& backend_;
  bool visible_;
  bool focused_ = false;
  bool resizable_;
  bool decorated_;
  LogicalSize size_;
  std::vector<std::string> scripts_;
};

struct FakeTrayIcon {
  TrayIconOptions options;
  TrayHost* host = nullptr;
};

class FakeBackend final : public Backend {
 public:
  // Test controls.
  std::optional<std::string> init_error;
  std::optional<std::string> window_error;
  std::optional<std::string> tray_error;
  // The tray host at start; none: known only a moment later, from the first
  // tray_host_change.
  std::optional<TrayHostPresence> tray_host = TrayHostPresence::present;
  std::set<std::string> failing_operations;  // e.g. "main: show"
  std::vector<std::string> log;

  // Steps that the event loop runs, one per turn, after the tasks queued so far.
  std::deque<std::function<void(FakeBackend&)>> steps;

  // Work on other threads that will post back to the loop: while any is
  // announced, an idle loop waits for tasks instead of ending.
  void expect_posts() { std::lock_guard lock(tasks_mutex_); ++running_elsewhere_; }
  void posts_done() {
    std::lock_guard lock(tasks_mutex_);
    --running_elsewhere_;
    tasks_posted_.notify_all();
  }

  Result<> init(const BackendOptions& options) override;
  Result<std::unique_ptr<Window>> create_window(const config::WindowSpec& window_config, WindowHost& host) override;
  Result<std::optional<TrayHostPresence>> create_tray_icon(const TrayIconOptions& options, TrayHost& host) override;
  void run_loop() override;
  void quit_loop() override;
  // Safe from any thread.
  void post(std::function<void()> task) override;

  // Inspection and events.
  FakeWindow* window(std::string_view label) const;
  const std::vector<FakeTrayIcon>& tray_icons() const { return tray_icons_; }
  bool loop_ran() const { return loop_ran_; }
  bool quit_requested() const { return quit_; }
  const BackendOptions& options() const { return options_; }

  void tray_event(const std::string& id, decltype(TrayIconEvent::kind) kind);
  void choose_menu_item(const std::string& id);
  // A tray host starts or stops showing the tray icons.
  void tray_host_change(TrayHostPresence presence);
  // Asks the window to close; answers whether a handler cancelled the close.
  bool request_close(std::string_view label);
  void focus_change(std::string_view label, bool focused);
  void page_load_started(std::string_view label);
  // The window's web process ends without being asked to.
  void page_process_ended(std::string_view label, const char* reason);
  void call(std::string_view label, IncomingCall call);
  // The bridge key, read from the window's bridge script as a page would.
  std::string page_key(std::string_view label) const;

 private:
  BackendOptions options_;
  // The windows outlive the application's handles to them, so that tests
  // can look at them after the run.
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  std::vector<FakeTrayIcon> tray_icons_;
  std::mutex tasks_mutex_;
  std::condition_variable tasks_posted_;
  std::deque<std::function<void()>> tasks_;
  int running_elsewhere_ = 0;
  bool quit_ = false;
  bool loop_ran_ = false;
};

}  // namespace platform::fake
