/*
 * Drives the whole start sequence against a fake backend and checks exit status, output and
 * visible effects. A test queues steps on the backend, which its loop runs in order, and then
 * calls run_app(), mostly through start(), which captures both output streams. The failure tests
 * make one part of the backend or context fail and look for the matching report.
 */
#include "src/lib/start.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "platform/fake/fake_backend.hpp"
#include "src/lib/credentials/memory_credential_store.hpp"
#include "base/fatal.hpp"
#include "platform/fake/test_context.hpp"

namespace host {
namespace {

// Shared by the tests that store nothing; the test that writes entries uses a store of its own.
MemoryCredentialStore credentials;

using platform::fake::FakeBackend;

struct Outcome {
  int status;
  std::string err;
  std::string out;
};

// Runs the host once and returns what it wrote.
Outcome start(FakeBackend& backend, ContextFactory make_context = platform::fake::test_context) {
  // The reports name the thread they come from, and the expected texts below contain 'main'.
  base::set_thread_report_name("main");
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const int status = run_app(backend, make_context, credentials);
  std::string out = ::testing::internal::GetCapturedStdout();
  return {status, ::testing::internal::GetCapturedStderr(), out};
}

// The order is part of the expectation: a service that is added or moved needs the same change in
// this list.
TEST(Start, RegistersTheServicesInOrder) {
  const auto builder = make_builder(credentials);
  std::vector<std::string> names;
  for (const auto& service : builder.services()) names.emplace_back(service->name());
  EXPECT_EQ(names, (std::vector<std::string>{"process", "updater", "http", "os", "opener", "fs", "store", "dialog", "shell"}));
  EXPECT_EQ(builder.window_event_handlers().size(), 1u);
  EXPECT_EQ(builder.bridge_key().size(), 64u);
  // A second builder must get a different bridge key, so the key cannot be a constant.
  EXPECT_NE(builder.bridge_key(), make_builder(credentials).bridge_key());
}

TEST(Start, NormalStartShowsNothingAndQuitsWithZero) {
  FakeBackend backend;
  // Without a step that quits, nothing in this test would end the loop.
  backend.steps.push_back([](FakeBackend& b) { b.choose_menu_item("quit"); });
  const auto outcome = start(backend);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "");
  // The window must exist but stay hidden after a normal start; the tray icon is what the user
  // sees.
  ASSERT_NE(backend.window("main"), nullptr);
  EXPECT_FALSE(backend.window("main")->is_visible());
  ASSERT_EQ(backend.tray_icons().size(), 1u);
  const auto& tray = backend.tray_icons().front().options;
  EXPECT_EQ(tray.id, "1");
  EXPECT_FALSE(tray.menu_on_left_click);
  EXPECT_FALSE(tray.tooltip.has_value());
  EXPECT_FALSE(tray.title.has_value());
  ASSERT_TRUE(tray.menu.has_value());
  ASSERT_EQ(tray.menu->items.size(), 1u);
  EXPECT_EQ(tray.menu->items[0].id, "quit");
  EXPECT_EQ(tray.menu->items[0].text, "Quit");
  EXPECT_TRUE(tray.menu->items[0].enabled);
  EXPECT_FALSE(tray.menu->items[0].accelerator.has_value());
  EXPECT_EQ(backend.options().identifier, "com.tessaloom-desktop.app");
  EXPECT_EQ(backend.log.back(), "loop ended");
  // No core file or debugger of the user's other programs sees the tokens.
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
}

TEST(Start, TheHostCommandsAnswerThroughTheBridge) {
  FakeBackend backend;
  std::vector<std::string> answers;
  // Builds a step that sends one command as the page would. The command and arguments are copied,
  // because the step runs after this lambda has returned; `answers` is taken by reference and
  // outlives the run.
  const auto call = [&](std::string command, platform::Json args) {
    return [&answers, command, args](FakeBackend& b) {
      platform::IncomingCall incoming;
      incoming.command = command;
      // The key is looked up when the step runs, since the page does not exist while the steps are
      // being queued.
      incoming.key = b.page_key("main");
      incoming.body = args;
      incoming.origin = platform::Origin::local;
      incoming.responder = platform::Responder(
          command,
          [&answers](platform::Answer answer) {
            // A string alternative is a rejection and a Json alternative is a result; the prefix
            // keeps them apart in the comparisons.
            if (const auto* error = std::get_if<std::string>(&answer.value)) {
              answers.push_back("error " + *error);
            } else {
              answers.push_back("ok " + std::get<platform::Json>(answer.value).dump());
            }
          },
          [&b](std::function<void()> task) { b.post(std::move(task)); });
      b.call("main", std::move(incoming));
    };
  };
  // The steps build on one another: the entry is set, read, deleted and read again, and the last
  // read must fail.
  backend.steps.push_back(call("greet", {{"name", "Ada"}}));
  backend.steps.push_back(call("set_entry", {{"key", "authState"}, {"value", "{\"a\":1}"}}));
  backend.steps.push_back(call("get_entry", {{"key", "authState"}}));
  backend.steps.push_back(call("delete_entry", {{"key", "authState"}}));
  backend.steps.push_back(call("get_entry", {{"key", "authState"}}));
  // Command names are case-sensitive, so this one is unknown.
  backend.steps.push_back(call("Greet", {{"name", "Ada"}}));
  backend.steps.push_back([](FakeBackend& b) { b.choose_menu_item("quit"); });
  MemoryCredentialStore store;
  EXPECT_EQ(run_app(backend, platform::fake::test_context, store), 0);
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0], "ok \"Hello, Ada! You've been greeted from C++!\"");
  EXPECT_EQ(answers[1], "ok null");
  // The stored text comes back as a JSON string, not as an object, so dump() escapes its inner
  // quotes.
  EXPECT_EQ(answers[2], "ok \"{\\\"a\\\":1}\"");
  EXPECT_EQ(answers[3], "ok null");
  // Only the code at the start is fixed here; the wording after it is left open.
  EXPECT_TRUE(answers[4].starts_with("error NO_ENTRY: ")) << answers[4];
  EXPECT_EQ(answers[5], "error Command Greet not found");
}

TEST(Start, FailuresEndWithStatus101AndTheirReport) {
  struct Case {
    // `arrange` prepares the backend before the start, and `expected_text` need only occur
    // somewhere in the error output.
    const char* name;
    std::function<void(FakeBackend&)> arrange;
    ContextFactory context;
    std::string expected_text;
    // Both flags are false in every case: a failed start must neither enter the loop nor leave a
    // tray icon behind.
    bool loop_runs;
    bool tray_made;
  };
  // Throws on the start-up thread, so the report must carry that thread's name, not 'main'.
  const auto failing_context = []() -> config::AppContext { base::fatal("bad built-in value"); };
  const auto no_icon = [] {
    auto context = platform::fake::test_context();
    context.default_window_icon.reset();
    return context;
  };
  // The first two cases cause the same failure and check its two parts: the report from the thread
  // and the closing sentence from run_app().
  const Case cases[] = {
      {"context fails", [](FakeBackend&) {}, failing_context,
       "thread 'create generated app context' panicked at", false, false},
      {"context fails: sentence", [](FakeBackend&) {}, failing_context,
       "the generated application context failed during its creation\n",
       false, false},
      {"run step fails", [](FakeBackend& b) { b.init_error = "cannot open the display :9"; },
       platform::fake::test_context, "error while running the application: cannot open the display :9\n", false, false},
      {"window cannot be made", [](FakeBackend& b) { b.window_error = "no window today"; },
       platform::fake::test_context, "Failed to setup app: no window today\n", false, false},
      {"setup hook fails", [](FakeBackend& b) { b.tray_error = "no tray today"; }, platform::fake::test_context,
       "Failed to setup app: error encountered during setup hook: no tray today\n", false, false},
      {"no default window icon", [](FakeBackend&) {}, no_icon,
       "thread 'main' panicked at src/lib/tray.cpp:", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new backend for each case, so that an injected error does not carry over.
    FakeBackend backend;
    c.arrange(backend);
    const auto outcome = start(backend, c.context);
    EXPECT_EQ(outcome.status, 101);
    EXPECT_NE(outcome.err.find(c.expected_text), std::string::npos) << outcome.err;
    EXPECT_EQ(backend.loop_ran(), c.loop_runs);
    EXPECT_EQ(!backend.tray_icons().empty(), c.tray_made);
    EXPECT_EQ(outcome.out, "");
  }
}

// Covers a fatal error after a successful start, raised while the loop is handling an event.
TEST(Start, FatalErrorInAHandlerEndsTheLoopWith101) {
  FakeBackend backend;
  // Makes showing the main window fail, which the release of the left button on the tray icon then
  // triggers.
  backend.failing_operations.insert("main: show");
  backend.steps.push_back([](FakeBackend& b) {
    b.tray_event("1", platform::TrayClick{platform::MouseButton::left, platform::ButtonState::up});
  });
  // Queued behind the failing click; its log entry would show that the loop had kept running.
  backend.steps.push_back([](FakeBackend& b) { b.log.push_back("step after the failure"); });
  const auto outcome = start(backend);
  EXPECT_EQ(outcome.status, 101);
  EXPECT_NE(outcome.err.find("thread 'main' panicked at src/lib/tray.cpp:"), std::string::npos) << outcome.err;
  // The report must also name the operation that failed, not just the place in the code.
  EXPECT_NE(outcome.err.find("main: show failed"), std::string::npos);
  EXPECT_EQ(std::ranges::count(backend.log, "step after the failure"), 0);
  EXPECT_FALSE(backend.window("main")->is_visible());
}

}  // namespace
}  // namespace host
