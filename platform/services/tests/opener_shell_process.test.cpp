#include <gtest/gtest.h>

#include "platform/services/opener_service.hpp"
#include "platform/services/process_service.hpp"
#include "platform/services/shell_service.hpp"
#include "platform/services/tests/test_app.hpp"

namespace platform {
namespace {

using testing::TestApp;
using testing::text_of;

// Records what it was asked to open and answers with `outcome`.
class RecordingOpener final : public SystemOpener {
 public:
  // The record belongs to the test, so it can still be read although the service owns the opener.
  explicit RecordingOpener(std::vector<std::string>* opened) : opened_(opened) {}
  // Looked at on each request, so a test may set it between calls; while it is empty, each launch
  // succeeds.
  std::optional<std::string> failure;

  void open_path(const std::filesystem::path& path, std::move_only_function<void(Result<>)> done) override {
    opened_->push_back("path " + path.string());
    done(failure ? Result<>(fail(*failure)) : Result<>());
  }
  void open_url(const std::string& url, std::move_only_function<void(Result<>)> done) override {
    opened_->push_back("url " + url);
    done(failure ? Result<>(fail(*failure)) : Result<>());
  }

 private:
  std::vector<std::string>* opened_;
};

TEST(OpenerService, OpensPathsWithTheDefaultApplicationOnly) {
  std::vector<std::string> opened;
  // The service takes ownership on the next line; the raw pointer stays valid as long as the
  // service lives and is used to set `failure`.
  auto* opener = new RecordingOpener(&opened);
  OpenerService service{std::unique_ptr<SystemOpener>(opener)};
  TestApp app;
  const auto call = [&](Json args) { return text_of(app.call(service, "open_path", std::move(args))); };

  EXPECT_EQ(call({{"path", "/home/ada/Bilder/Kunde"}}), "ok null");
  // Naming a program is refused even for a path that has just been opened without one.
  EXPECT_EQ(call({{"path", "/home/ada/Bilder/Kunde"}, {"with", "xterm"}}),
            "error Not allowed to open path /home/ada/Bilder/Kunde with xterm");
  opener->failure = "The specified location is not supported";
  EXPECT_EQ(call({{"path", "/gone"}}), "error The specified location is not supported");
  EXPECT_EQ(call(Json::object()),
            "error invalid args `path` for command `open_path`: command open_path missing required key path");
  // The explicit length keeps the NUL in the string: 11 characters, the NUL and "/x" make 14.
  // Built from the literal alone, the string would end after "/etc/passwd".
  EXPECT_EQ(call({{"path", std::string("/etc/passwd\0/x", 14)}}),
            "error invalid args `path` for command `open_path`: a path must not contain a NUL byte");
  EXPECT_EQ(text_of(app.call(service, "open_url", {{"url", "https://example.com"}})),
            "error Command plugin:opener|open_url not found");
  // The failed launch is listed too, because the opener records a request before it answers. The
  // refused calls are absent.
  EXPECT_EQ(opened, (std::vector<std::string>{"path /home/ada/Bilder/Kunde", "path /gone"}));

  // Without a grant nothing is in the opener's scope.
  TestApp ungranted{fake::test_context()};
  EXPECT_EQ(text_of(ungranted.call(service, "open_path", {{"path", "/home"}})), "error Not allowed to open path /home");
}

TEST(ShellService, OpensOnlyWebMailAndPhoneAddresses) {
  std::vector<std::string> opened;
  ShellService service{std::make_unique<RecordingOpener>(&opened)};
  TestApp app;
  struct Case {
    std::string url;
    bool opens;
  };
  // The refused entries include near misses: a scheme with nothing after it, and a scheme in
  // capitals, which shows that the match depends on case.
  const Case cases[] = {
      {"https://tessaloom.example/hilfe", true}, {"http://localhost:4000/", true},
      {"mailto:support@example.com", true},      {"tel:+4930123456", true},
      {"file:///etc/passwd", false},             {"javascript:alert(1)", false},
      {"https://", false},                       {"/usr/bin/xterm", false},
      {"HTTPS://EXAMPLE.COM", false},            {"-e /bin/sh", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto answer = text_of(app.call(service, "open", {{"path", c.url}}));
    EXPECT_EQ(answer, c.opens ? "ok null" : "error Not allowed to open " + c.url);
  }
  EXPECT_EQ(text_of(app.call(service, "open", {{"path", "https://example.com"}, {"with", "firefox"}})),
            "error Not allowed to open https://example.com with a named program");
  // Exactly the four accepted addresses, in the order of the table.
  EXPECT_EQ(opened, (std::vector<std::string>{"url https://tessaloom.example/hilfe", "url http://localhost:4000/",
                                              "url mailto:support@example.com", "url tel:+4930123456"}));
}

TEST(ProcessService, ExitsAndRestartsThroughTheOrderlyExit) {
  int relaunches = 0;
  ProcessService service([&] { ++relaunches; });
  {
    // Each block has an application of its own, so `exit_status` starts empty and cannot carry
    // over from the block before.
    TestApp app;
    EXPECT_EQ(text_of(app.call(service, "exit", {{"code", 0}})), "ok null");
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(relaunches, 0);
  }
  {
    TestApp app;
    // A restart ends with the same status 0 as a plain exit; only the relaunch count tells them
    // apart.
    EXPECT_EQ(text_of(app.call(service, "restart")), "ok null");
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(relaunches, 1);
  }
  {
    TestApp app;
    EXPECT_EQ(text_of(app.call(service, "exit", {{"code", "3"}})),
              "error invalid args `code` for command `exit`: expected a 32-bit integer");
    // 1LL << 40 is 1099511627776, a valid JSON integer that does not fit in 32 bits. It must be
    // refused, since cutting it down to its low 32 bits would give 0, the one status that is
    // accepted.
    EXPECT_EQ(text_of(app.call(service, "exit", {{"code", 1LL << 40}})),
              "error invalid args `code` for command `exit`: expected a 32-bit integer");
    // The program ends with 0 or, after a fatal error, 101: the page may
    // ask for the first only.
    for (const int code : {1, 3, 101, -1}) {
      // These values do fit in 32 bits, so they pass the type check and fail at the check of the
      // value.
      EXPECT_EQ(text_of(app.call(service, "exit", {{"code", code}})),
                "error invalid args `code` for command `exit`: the program exits with status 0 only");
    }
    // None of the refused calls reached the application's exit.
    EXPECT_FALSE(app.exit_status.has_value());
  }
}

}  // namespace
}  // namespace platform
