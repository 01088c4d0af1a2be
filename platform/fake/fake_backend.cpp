/*
 * Simulates a window system in memory. The application gets a thin handle that forwards to a
 * FakeWindow owned by the backend, whose state setters go through one function that logs the
 * operation or fails it on request. The loop runs posted tasks first and scripted steps after
 * them, and a step can raise events, which go to the host stored with the window or tray icon. The
 * mutex covers the task queue and the count of outside work; the log, windows and steps belong to
 * the loop's thread.
 */
#include "platform/fake/fake_backend.hpp"

#include <algorithm>
#include <sstream>

namespace platform::fake {
namespace {

// A stream writes whole numbers without trailing zeros, so the log reads "set_size(800, 600)".
std::string size_text(LogicalSize size) {
  std::ostringstream text;
  text << "set_size(" << size.width << ", " << size.height << ")";
  return text.str();
}

// The application's handle to a window the backend keeps.
class WindowHandle final : public Window {
 public:
  // Holds a reference and owns nothing: several handles to one window may exist, and dropping one
  // leaves the window's state and scripts in place.
  explicit WindowHandle(FakeWindow& window) : window_(window) {}
  const std::string& label() const override { return window_.label(); }
  bool is_visible() const override { return window_.is_visible(); }
  bool has_focus() const override { return window_.has_focus(); }
  Result<> set_resizable(bool resizable) override { return window_.set_resizable(resizable); }
  Result<> set_decorations(bool decorations) override { return window_.set_decorations(decorations); }
  Result<> show() override { return window_.show(); }
  Result<> set_focus() override { return window_.set_focus(); }
  Result<> hide() override { return window_.hide(); }
  Result<> set_size(LogicalSize size) override { return window_.set_size(size); }
  void evaluate_script(const std::string& script) override { window_.evaluate_script(script); }
  void load_page_again() override { window_.load_page_again(); }

 private:
  FakeWindow& window_;
};

}  // namespace

FakeWindow::FakeWindow(const config::WindowSpec& window_config, WindowHost& host, FakeBackend& backend)
    : label_(window_config.label),
      host_(host),
      backend_(backend),
      visible_(window_config.visible),
      resizable_(window_config.resizable),
      decorated_(window_config.decorations),
      size_{window_config.width, window_config.height} {}

// The name to fail is the entry up to its first parenthesis: "main: set_size(800, 600)" is looked
// up as "main: set_size", so one name fails every size. A failed operation leaves no log entry,
// and the setters then keep their old state.
Result<> FakeWindow::record(const std::string& operation) {
  const std::string entry = label_ + ": " + operation;
  const std::string name = entry.substr(0, entry.find('('));
  if (backend_.failing_operations.contains(name)) return fail(name + " failed");
  backend_.log.push_back(entry);
  return {};
}

Result<> FakeWindow::set_resizable(bool resizable) {
  auto done = record(std::string("set_resizable(") + (resizable ? "true" : "false") + ")");
  if (done) resizable_ = resizable;
  return done;
}

Result<> FakeWindow::set_decorations(bool decorations) {
  auto done = record(std::string("set_decorations(") + (decorations ? "true" : "false") + ")");
  if (done) decorated_ = decorations;
  return done;
}

Result<> FakeWindow::show() {
  auto done = record("show");
  if (done) visible_ = true;
  return done;
}

// Sets just the flag that has_focus reads and sends no Focused event; focus_change sends the event
// and leaves the flag alone.
Result<> FakeWindow::set_focus() {
  auto done = record("set_focus");
  if (done) focused_ = true;
  return done;
}

Result<> FakeWindow::hide() {
  auto done = record("hide");
  if (done) visible_ = false;
  return done;
}

Result<> FakeWindow::set_size(LogicalSize size) {
  auto done = record(size_text(size));
  if (done) size_ = size;
  return done;
}

// Scripts are kept in order but neither run nor logged.
void FakeWindow::evaluate_script(const std::string& script) { scripts_.push_back(script); }

// The new page starts loading a moment later, as a web view's does.
void FakeWindow::load_page_again() {
  // Written to the log directly, so failing_operations has no effect here.
  backend_.log.push_back(label_ + ": load_page_again");
  backend_.post([this] { backend_.page_load_started(label_); });
}

Result<> FakeBackend::init(const BackendOptions& options) {
  if (init_error) return fail(*init_error);
  options_ = options;
  log.push_back("init");
  return {};
}

Result<std::unique_ptr<Window>> FakeBackend::create_window(const config::WindowSpec& window_config, WindowHost& host) {
  if (window_error) return fail(*window_error);
  windows_.push_back(std::make_unique<FakeWindow>(window_config, host, *this));
  log.push_back("create window " + window_config.label);
  // The handle refers to the heap object, which stays put when windows_ grows.
  return std::make_unique<WindowHandle>(*windows_.back());
}

Result<std::optional<TrayHostPresence>> FakeBackend::create_tray_icon(const TrayIconOptions& options, TrayHost& host) {
  if (tray_error) return fail(*tray_error);
  // The host is kept as a plain pointer, so it must outlive the events sent to this icon.
  tray_icons_.push_back({options, &host});
  log.push_back("create tray icon " + options.id);
  return tray_host;
}

void FakeBackend::run_loop() {
  loop_ran_ = true;
  log.push_back("loop started");
  while (!quit_) {
    std::function<void()> task;
    {
      std::unique_lock lock(tasks_mutex_);
      // With no task and no step, the loop sleeps while outside work is announced, until post or
      // posts_done wakes it; once the count is 0 it goes on and ends as idle.
      tasks_posted_.wait(lock, [&] { return !tasks_.empty() || !steps.empty() || running_elsewhere_ == 0; });
      if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
    }
    // Run without the lock, since a task may call post, which takes the same mutex.
    if (task) {
      task();
    } else if (!steps.empty()) {
      auto step = std::move(steps.front());
      // Removed before it runs, so that a step may itself change the queue of steps.
      steps.pop_front();
      step(*this);
    } else {
      log.push_back("loop idle");
      return;
    }
  }
  log.push_back("loop ended");
}

// The loop looks at the flag between turns, so the current task or step finishes and those still
// queued stay unrun. Nothing resets it: a later run_loop ends at once.
void FakeBackend::quit_loop() { quit_ = true; }

void FakeBackend::post(std::function<void()> task) {
  std::lock_guard lock(tasks_mutex_);
  tasks_.push_back(std::move(task));
  tasks_posted_.notify_all();
}

// With duplicate labels the first window made wins; an unknown label gives null, which the event
// functions below check for.
FakeWindow* FakeBackend::window(std::string_view label) const {
  const auto it = std::ranges::find_if(windows_, [&](const auto& w) { return w->label() == label; });
  return it == windows_.end() ? nullptr : it->get();
}

void FakeBackend::tray_event(const std::string& id, decltype(TrayIconEvent::kind) kind) {
  for (const auto& icon : tray_icons_) {
    if (icon.options.id == id) icon.host->on_tray_icon_event(TrayIconEvent{.id = id, .position = {}, .rect = {}, .kind = kind});
  }
}

// Goes to the host of the first icon made; without an icon nothing happens.
void FakeBackend::choose_menu_item(const std::string& id) {
  if (!tray_icons_.empty()) tray_icons_.front().host->on_menu_event(MenuEvent{id});
}

void FakeBackend::tray_host_change(TrayHostPresence presence) {
  // Updated before the host is told, and even when there is no icon yet, so a later
  // create_tray_icon returns the new presence.
  tray_host = presence;
  log.push_back(presence == TrayHostPresence::present ? "tray host came" : "tray host went");
  if (!tray_icons_.empty()) tray_icons_.front().host->on_tray_host_presence(presence);
}

// False means either that nobody cancelled the close or that no window has the label. The window
// stays in windows_ in both cases.
bool FakeBackend::request_close(std::string_view label) {
  FakeWindow* target = window(label);
  if (!target) return false;
  bool prevented = false;
  // This handle lives just for the call, so the host must not keep a reference to it.
  WindowHandle handle(*target);
  target->host().on_window_event(handle, CloseRequested(prevented));
  return prevented;
}

void FakeBackend::focus_change(std::string_view label, bool focused) {
  if (FakeWindow* target = window(label)) {
    WindowHandle handle(*target);
    target->host().on_window_event(handle, Focused{focused});
  }
}

void FakeBackend::page_load_started(std::string_view label) {
  if (FakeWindow* target = window(label)) {
    WindowHandle handle(*target);
    target->host().on_window_event(handle, PageLoadStarted{});
  }
}

void FakeBackend::page_process_ended(std::string_view label, const char* reason) {
  if (FakeWindow* target = window(label)) {
    WindowHandle handle(*target);
    target->host().on_window_event(handle, PageProcessEnded{reason});
  }
}

// Takes the text between the marker and the next quote in the first script that has the marker:
// `const key = "abc";` gives abc. Without such a window or script the result is empty.
std::string FakeBackend::page_key(std::string_view label) const {
  const FakeWindow* target = window(label);
  if (!target) return {};
  constexpr std::string_view marker = "const key = \"";
  for (const auto& script : target->host().page_scripts(label)) {
    const auto start = script.find(marker);
    if (start == std::string::npos) continue;
    const auto begin = start + marker.size();
    return script.substr(begin, script.find('"', begin) - begin);
  }
  return {};
}

void FakeBackend::call(std::string_view label, IncomingCall call) {
  if (FakeWindow* target = window(label)) {
    // Overwrites whatever label the test put in the call, so the call counts as coming from the
    // window it is sent through.
    call.window_label = std::string(label);
    target->host().on_call(std::move(call));
  }
}

}  // namespace platform::fake
