/*
 * Sends page calls through the bridge and checks who answers: a service, the host's command
 * handler, or an error. Fixture runs a whole application on the fake backend for one call, so the
 * call takes the full way from the window to a handler and back through its Responder. A refused
 * command still gets an error answer, whereas a wrong key gets none and leaves one line on stderr.
 * The later tests drive Bridge, AppBuilder and Responder without running an application.
 */
#include "platform/bridge.hpp"

#include <gtest/gtest.h>

#include "platform/application.hpp"
#include "platform/fake/fake_backend.hpp"
#include "platform/fake/test_context.hpp"

namespace platform {
namespace {

using fake::FakeBackend;

// Records each call it receives and answers with the command's name.
class EchoService final : public Service {
 public:
  // `seen` is borrowed: it must outlive the service, and null means that nothing is recorded.
  explicit EchoService(std::string name, std::vector<std::string>* seen = nullptr)
      : name_(std::move(name)), seen_(seen) {}
  std::string_view name() const override { return name_; }
  void invoke(App&, Invocation call) override {
    if (seen_) seen_->push_back(call.command);
    // The answer names the service reached and the command it was given: "plugin:echo|hello" comes
    // back as "echo:hello", so the prefix is gone by the time a service is invoked.
    call.responder.resolve(name_ + ":" + call.command);
  }

 private:
  std::string name_;
  std::vector<std::string>* seen_;
};

struct CallResult {
  std::optional<Answer> answer;
  std::string err;
};

struct Fixture {
  AppBuilder builder;
  std::vector<std::string> seen;
  AccessCheck access = [](const App&, std::string_view key, std::string_view label,
                          Origin origin) -> std::expected<void, std::string> {
    if (key == "plugin:echo|refused" || label != "main" || origin != Origin::local) {
      return std::unexpected("Command " + std::string(key) + " not allowed by ACL");
    }
    return {};
  };

  Fixture() {
    builder.service(std::make_unique<EchoService>("echo", &seen));
    builder.command_handler([](App&, Invocation call) { call.responder.resolve("host:" + call.command); });
  }

  CallResult call(std::string command, Origin origin = Origin::local,
                  std::optional<std::string> key = std::nullopt) {
    FakeBackend backend;
    CallResult result;
    // Read before the builder is moved into the application below; that move also limits a Fixture
    // to a single call.
    const std::string right_key = builder.bridge_key();
    backend.steps.push_back([&](FakeBackend& b) {
      IncomingCall incoming;
      incoming.command = command;
      incoming.key = key.value_or(right_key);
      incoming.body = Json::object();
      incoming.origin = origin;
      incoming.responder = Responder(
          command, [&](Answer answer) { result.answer = std::move(answer); },
          [&b](std::function<void()> task) { b.post(std::move(task)); });
      b.call("main", std::move(incoming));
    });
    ::testing::internal::CaptureStderr();
    Application app(std::move(builder), fake::test_context(), backend, access);
    EXPECT_TRUE(app.run().has_value());
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
  }
};

// The variant tells success from failure: a string is an error, a Json an answer. The Json must
// hold a string, since get throws for another type.
std::string text_of(const Answer& answer) {
  if (const auto* error = std::get_if<std::string>(&answer.value)) return "error " + *error;
  return "ok " + std::get<Json>(answer.value).get<std::string>();
}

// A host command from a remote origin is reported as not found, a service command as refused by
// the ACL. "plugin:other|hello" is allowed by the access check but names no service, "plugin:echo"
// lacks the "|", and "plugin:ech|hello" shows that a service name has to match whole, not as a
// prefix.
TEST(Bridge, RoutesChecksAndRefuses) {
  struct Case {
    std::string command;
    Origin origin;
    std::string expected;
  };
  const Case cases[] = {
      {"greet", Origin::local, "ok host:greet"},
      {"greet", Origin::remote, "error Command greet not found"},
      {"plugin:echo|hello", Origin::local, "ok echo:hello"},
      {"plugin:echo|hello", Origin::remote, "error Command plugin:echo|hello not allowed by ACL"},
      {"plugin:echo|refused", Origin::local, "error Command plugin:echo|refused not allowed by ACL"},
      {"plugin:other|hello", Origin::local, "error Command plugin:other|hello not found"},
      {"plugin:echo", Origin::local, "error Command plugin:echo not found"},
      {"plugin:ech|hello", Origin::local, "error Command plugin:ech|hello not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Fixture fixture;
    const auto result = fixture.call(c.command, c.origin);
    ASSERT_TRUE(result.answer.has_value());
    EXPECT_EQ(text_of(*result.answer), c.expected);
    EXPECT_EQ(result.err, "");
  }
}

TEST(Bridge, AWrongKeyGetsNoAnswerAndOneLine) {
  for (const std::string& key : std::vector<std::string>{"", "0", std::string(64, '0')}) {
    Fixture fixture;
    const auto result = fixture.call("greet", Origin::local, key);
    EXPECT_FALSE(result.answer.has_value());
    EXPECT_EQ(result.err, "bridge: refused a call that carried a wrong key\n");
  }
}

// Calls dispatch directly, with no services and no access check. "main2" and "Main" show that the
// label is compared exactly, and the page gets the same error as a remote caller does.
TEST(Bridge, HostCommandsAnswerOnlyTheWindowMain) {
  FakeBackend backend;
  std::vector<std::unique_ptr<Service>> services;
  Application app(AppBuilder(), fake::test_context(), backend, nullptr);
  bool handled = false;
  Bridge bridge("key", nullptr, services, [&](App&, Invocation call) {
    handled = true;
    call.responder.resolve(true);
  });
  for (const std::string label : {"main2", "Main", ""}) {
    std::optional<Answer> answer;
    IncomingCall call{.command = "greet", .key = "key", .body = Json::object(), .headers = {},
                      .window_label = label, .origin = Origin::local,
                      .responder = Responder("greet", [&](Answer a) { answer = std::move(a); },
                                             [](std::function<void()> task) { task(); })};
    bridge.dispatch(app, std::move(call));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(text_of(*answer), "error Command greet not found");
  }
  EXPECT_FALSE(handled);
}

// The second "a" takes the place of the first, so the order is a, b, c and not b, a, c.
TEST(AppBuilder, ALaterServiceOfTheSameNameReplacesTheEarlierInPlace) {
  AppBuilder builder;
  builder.service(std::make_unique<EchoService>("a"))
      .service(std::make_unique<EchoService>("b"))
      .service(std::make_unique<EchoService>("a"))
      .service(std::make_unique<EchoService>("c"));
  std::vector<std::string> names;
  for (const auto& service : builder.services()) names.emplace_back(service->name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Responder, ADroppedCallIsAnsweredWithAnError) {
  std::optional<Answer> answer;
  {
    // Leaving the block destroys the responder unanswered, which makes it send the error. The task
    // runs at once, so the answer is there when the block ends.
    Responder responder("plugin:fs|exists", [&](Answer a) { answer = std::move(a); },
                        [](std::function<void()> task) { task(); });
  }
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(text_of(*answer), "error Command plugin:fs|exists ended without an answer");
}

}  // namespace
}  // namespace platform
