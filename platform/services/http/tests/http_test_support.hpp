#pragma once

// What the HTTP service's tests share: the loopback server of
// http_test_server.mjs, an App whose main thread is the test's own (the
// service answers from its worker thread, so posting must be safe from any
// thread), and calls of the service as the bridge makes them.

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/build_settings.hpp"
#include "config/glob_pattern.hpp"
#include "platform/app.hpp"
#include "platform/fake/test_context.hpp"
#include "platform/services/http/http_service.hpp"
#include "platform/services/tests/quiet_window.hpp"

extern char** environ;

namespace platform::http_testing {

using namespace std::chrono_literals;

// The loopback server, started once per test program and stopped at its end.
class TestServer {
 public:
  static TestServer& get() {
    static TestServer server;
    return server;
  }

  int http = 0;
  int https = 0;      // 0 when the build trusts no test authority
  int untrusted = 0;  // HTTPS with a certificate nobody trusts
  int control = 0;
  std::string untrusted_certificate;

  std::string plain(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(http) + std::string(path);
  }
  std::string secure(std::string_view path) const {
    return "https://localhost:" + std::to_string(https) + std::string(path);
  }

  Json stats() const { return Json::parse(control_request("GET", "/stats")); }
  void reset() const { control_request("POST", "/reset"); }
  // Connections the server accepted on its HTTP and HTTPS listeners.
  int connections() const {
    const Json counts = stats()["connections"];
    int total = 0;
    for (const auto& [name, count] : counts.items()) total += count.get<int>();
    return total;
  }

  ~TestServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0) ::close(stdin_);
  }

 private:
  TestServer() {
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args{TESSALOOM_NODE, TESSALOOM_HTTP_TEST_SERVER, "--names",
                                  "localhost,*." + std::string(config::build_settings::service_domain) + ",*." +
                                      std::string(config::build_settings::service_second_domain)};
    if (std::string_view(TESSALOOM_HTTP_TEST_AUTHORITY_DIR) != "") {
      args.insert(args.end(), {"--authority", TESSALOOM_HTTP_TEST_AUTHORITY_DIR});
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the test server");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const Json ports = Json::parse(line);
    http = ports["http"];
    control = ports["control"];
    if (ports.contains("https")) {
      https = ports["https"];
      untrusted = ports["untrusted"];
      untrusted_certificate = ports["untrustedCertificate"];
    }
  }

  std::string control_request(const char* method, const char* path) const {
    CURL* easy = curl_easy_init();
    std::string body;
    const std::string url = "http://127.0.0.1:" + std::to_string(control) + path;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t n, void* out) {
          static_cast<std::string*>(out)->append(data, size * n);
          return size * n;
        });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (result != CURLE_OK) throw std::runtime_error("the test server's control listener did not answer");
    return body;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
};

// The window "main": keeps what channels send it, taking the bytes at once
// unless `take_at_once` is off.
class TestWindow final : public testing::QuietWindow {
 public:
  explicit TestWindow(ChannelData& data) : data_(data) {}

  // Channel scripts: "window.__TESSALOOM_INTERNALS__.runCallback(<id>, <json>)".
  void evaluate_script(const std::string& script) override {
    constexpr std::string_view prefix = "window.__TESSALOOM_INTERNALS__.runCallback(";
    if (!script.starts_with(prefix)) return;
    std::uint32_t id = 0;
    const char* begin = script.data() + prefix.size();
    const auto [end, error] = std::from_chars(begin, script.data() + script.size(), id);
    const Json message = Json::parse(std::string_view(end + 2, script.data() + script.size() - 1));
    if (!message.contains("bytes")) return;
    untaken[id].push_back(message["bytes"].get<std::uint64_t>());
    if (take_at_once) take(id);
  }

  // Takes the bytes of the channel's oldest message not taken yet; false
  // when there is none.
  bool take(std::uint32_t channel) {
    auto& ids = untaken[channel];
    if (ids.empty()) return false;
    messages[channel].push_back(*data_.take(ids.front(), label()));
    ids.pop_front();
    return true;
  }

  bool take_at_once = true;
  // The byte messages of each channel that were taken, in order.
  std::map<std::uint32_t, std::vector<Bytes>> messages;
  // The ids of the byte messages not taken yet, in order.
  std::map<std::uint32_t, std::deque<std::uint64_t>> untaken;

 private:
  ChannelData& data_;
};

// An App whose main thread is the test's: posted tasks run in `run_until`.
class TestApp final : public App {
 public:
  explicit TestApp(config::AppContext context) : context_(std::move(context)) {}

  const config::AppContext& context() const override { return context_; }
  Window* get_window(std::string_view label) override { return label == "main" ? &window : nullptr; }
  void exit(int) override {}
  std::string next_tray_icon_id() override { return "1"; }
  Result<> build_tray_icon(TrayIconOptions) override { return {}; }
  TrayHostPresence tray_host_presence() const override { return TrayHostPresence::present; }
  ChannelData& channel_data() override { return channel_data_; }

  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

  // Runs posted tasks until `done` holds; false when `timeout` passed first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, end, [&] { return !tasks_.empty(); })) return false;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
    return true;
  }

  // Runs what is posted for `time`.
  void run_for(std::chrono::milliseconds time) {
    run_until([] { return false; }, time);
  }

 private:
  config::AppContext context_;
  ChannelData channel_data_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;

 public:
  TestWindow window{channel_data_};
};

// The four HTTP commands for the window "main", with `fetch_scope` as the
// scope of "plugin:http|fetch".
inline config::ResolvedPermissions http_permissions(std::span<const config::ScopeValue> fetch_scope) {
  config::ResolvedPermissions resolved;
  for (const char* command : {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"}) {
    config::CommandGrant grant;
    grant.window_patterns.push_back(*config::GlobPattern::compile("main"));
    if (std::string_view(command) == "fetch") grant.scope_id = 1;
    resolved.allowed_commands.emplace(std::string("plugin:http|") + command, std::vector{std::move(grant)});
  }
  resolved.command_scopes.emplace(1, config::CommandScope{fetch_scope, {}});
  return resolved;
}

inline config::AppContext context_with(config::ResolvedPermissions permissions) {
  config::AppContext context = fake::test_context();
  context.permissions = config::PermissionTable(config::ManifestMap{}, std::move(permissions));
  return context;
}

// One call's answer, filled in on the main thread.
using AnswerSlot = std::shared_ptr<std::optional<Answer>>;

inline AnswerSlot invoke(Service& service, TestApp& app, std::string command, InvokeBody body, Headers headers = {},
                         Origin origin = Origin::local) {
  auto slot = std::make_shared<std::optional<Answer>>();
  Invocation call{
      .command = command,
      .body = std::move(body),
      .headers = std::move(headers),
      .window_label = "main",
      .origin = origin,
      .responder = Responder(
          "plugin:" + std::string(service.name()) + "|" + command, [slot](Answer answer) { *slot = std::move(answer); },
          [&app](std::function<void()> task) { app.post(std::move(task)); })};
  service.invoke(app, std::move(call));
  return slot;
}

// Calls and waits for the answer (an error string, or the JSON value).
inline std::variant<Json, std::string> call(Service& service, TestApp& app, std::string command, InvokeBody body,
                                            Headers headers = {}, std::chrono::milliseconds timeout = 10s) {
  auto slot = invoke(service, app, std::move(command), std::move(body), std::move(headers));
  if (!app.run_until([&] { return slot->has_value(); }, timeout)) return std::string("no answer in time");
  if (const auto* error = std::get_if<std::string>(&(*slot)->value)) return *error;
  return std::get<Json>((*slot)->value);
}

}  // namespace platform::http_testing
