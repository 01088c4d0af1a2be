#pragma once

// A stand-in application for service tests: answers arrive through a queue
// that any thread may post to, and the test runs that queue until the
// answer it waits for has come.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "config/built_in_permissions.hpp"
#include "config/manifests/manifests.hpp"
#include "platform/app.hpp"
#include "platform/fake/test_context.hpp"
#include "platform/service.hpp"

namespace platform::testing {

// The host's own context: the window "main" and the built-in grants.
inline config::AppContext granted_context() {
  auto context = fake::test_context();
  context.permissions = config::PermissionTable(config::permission_manifests(), config::built_in_permissions());
  return context;
}

class TestApp final : public App {
 public:
  explicit TestApp(config::AppContext context = granted_context()) : context_(std::move(context)) {}

  // Whether a tray icon could show a hidden window again.
  TrayHostPresence tray_host = TrayHostPresence::present;

  const config::AppContext& context() const override { return context_; }
  Window* get_window(std::string_view label) override { return label == "main" ? window : nullptr; }
  void exit(int status) override { exit_status = status; }
  std::string next_tray_icon_id() override { return "1"; }
  Result<> build_tray_icon(TrayIconOptions) override { return fail("no tray in service tests"); }
  TrayHostPresence tray_host_presence() const override { return tray_host; }
  ChannelData& channel_data() override { return channel_data_; }

  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
  }

  // Runs posted tasks until `done` holds; false after five seconds without.
  // Threads that wait for answers at once run the tasks one at a time, as
  // the main thread would.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      std::lock_guard one_at_a_time(running_);
      task();
    }
    return true;
  }

  // Sends one call to `service` as the page of the window "main" would, and
  // waits for its answer.
  Answer call(Service& service, std::string command, Json args = Json::object()) {
    return send(service, std::move(command), std::move(args), {});
  }

  // The same with raw bytes and named header values.
  Answer call_bytes(Service& service, std::string command, Bytes bytes, Headers headers) {
    return send(service, std::move(command), std::move(bytes), std::move(headers));
  }

  std::optional<int> exit_status;
  // The window "main", when a test gives one.
  Window* window = nullptr;

 private:
  Answer send(Service& service, std::string command, InvokeBody body, Headers headers) {
    auto answer = std::make_shared<std::optional<Answer>>();
    Invocation invocation{.command = command,
                          .body = std::move(body),
                          .headers = std::move(headers),
                          .window_label = "main",
                          .origin = Origin::local,
                          .responder = Responder(
                              command, [answer](Answer a) { *answer = std::move(a); },
                              [this](std::function<void()> task) { post(std::move(task)); })};
    service.invoke(*this, std::move(invocation));
    if (!run_until([&] { return answer->has_value(); })) return Answer::error("no answer within five seconds");
    return std::move(**answer);
  }

  config::AppContext context_;
  ChannelData channel_data_;
  std::mutex mutex_;
  std::mutex running_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

// The answer as text, for comparisons: "ok <json>" or "error <text>".
inline std::string text_of(const Answer& answer) {
  if (const auto* error = std::get_if<std::string>(&answer.value)) return "error " + *error;
  if (const auto* json = std::get_if<Json>(&answer.value)) return "ok " + json->dump();
  return "bytes";
}

}  // namespace platform::testing
