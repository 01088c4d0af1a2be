/*
 * Drives UpdaterService from outside: commands go in through a TestApp, requests leave through the
 * proxy of a mock update server, channel messages land in a recording window, and the hand-over to
 * an installer is only noted down. A test usually picks the server's case, runs a check, and
 * passes the `rid` of its answer to download_and_install. One server process serves the whole
 * suite while the rest of the fixture is made anew for each test, so the chosen case and the list
 * of calls carry over; tests read that list from its end or against an earlier count.
 */
#include "platform/services/updater/updater_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/build_settings.hpp"
#include "platform/services/http/http_root_certificates.hpp"
#include "platform/services/tests/quiet_window.hpp"
#include "platform/services/tests/temp_folder.hpp"
#include "platform/services/tests/test_app.hpp"
#include "platform/services/updater/tests/update_server.hpp"
#include "platform/services/updater/tests/update_test_support.hpp"

namespace platform {
namespace {

using namespace update_testing;
namespace fs = std::filesystem;

// The window "main": keeps the JSON messages its channels get.
class RecordingWindow final : public testing::QuietWindow {
 public:
  // "window.__TESSALOOM_INTERNALS__.runCallback(<id>, <message>)"
  void evaluate_script(const std::string& script) override {
    // The id holds no comma, so the first one ends it. In `f(7, {})` the comma is at 3, `start` is
    // 5, and 8 - 5 - 1 leaves the two characters `{}` without the closing bracket.
    const auto start = script.find(", ") + 2;
    messages.push_back(Json::parse(script.substr(start, script.size() - start - 1)));
  }

  std::vector<Json> messages;
};

const Json updater_settings = {
    {"endpoints",
     {"https://api." + std::string(config::build_settings::service_domain) +
      "/desktop/{{target}}/{{arch}}/{{current_version}}"}},
    {"pubkey", std::string(config::build_settings::update_pubkey)},
    {"windows", {{"installMode", "basicUi"}}},
};

config::AppContext context_with(std::optional<Json> settings) {
  auto context = testing::granted_context();
  if (settings) context.config.plugins.emplace("updater", *settings);
  return context;
}

// The updater against the mock service's update endpoint, with a stand-in
// system that records the hand-over instead of starting anything.
class UpdaterServiceTest : public ::testing::Test {
 protected:
  // Starting the server means starting a process and waiting for the line with its port, so it is
  // done once. Its destructor ends the process and waits for it.
  static void SetUpTestSuite() { server_ = new UpdateServer(); }
  static void TearDownTestSuite() { delete server_; }

  void SetUp() override { start(context_with(updater_settings)); }

  // The updater with the limits of `options` (its defaults: the real ones).
  void start(config::AppContext context, UpdaterServiceOptions options = {}) {
    // Overwrites the system and proxies of the options passed in, so no installer is started and
    // the test process is not ended: the two callbacks just record. The argument with a space
    // shows whether it arrives in one piece.
    options.system = {.target = UpdateTarget::linux,
                      .target_name = "linux",
                      .arch = "x86_64",
                      .own_arguments = {"--flag", "two words"},
                      .system_root = std::nullopt,
                      .start_installer = [this](const InstallerCommand& command) { started.push_back(command); },
                      .end_process = [this](int status) { ended = status; }};
    options.root_certificates = http_root_certificates();
    options.proxies = {};
    options.proxies.https = server_->proxy();
    options.temp_root = temp.path();
    service = std::make_unique<UpdaterService>(std::move(options));
    app = std::make_unique<testing::TestApp>(std::move(context));
    app->window = &window;
    // ASSERT leaves start() alone: in SetUp() a failure keeps the test from running, but a test
    // body that calls start() itself goes on after it.
    ASSERT_TRUE(service->setup(*app));
  }

  // The service refuses a check that does not allow downgrades, so the flag is set.
  Answer check() { return app->call(*service, "check", {{"allowDowngrades", true}}); }

  Answer download_and_install(const Json& info) {
    return app->call(*service, "download_and_install", {{"onEvent", "tessaloom-channel:7"}, {"rid", info["rid"]}});
  }

  // Checks, then downloads and installs the update found.
  Answer download_and_install() {
    const Answer found = check();
    // A check that finds nothing answers null, which has no `rid`. Returning an error with the
    // check's own text makes that show up in the caller's comparison.
    const Json* info = std::get_if<Json>(&found.value);
    if (!info || !info->is_object()) return Answer::error("no update found: " + testing::text_of(found));
    return download_and_install(*info);
  }

  static inline UpdateServer* server_ = nullptr;
  testing::TempFolder temp;
  RecordingWindow window;
  std::vector<InstallerCommand> started;
  // Empty until the service asks for the process to end, which tells no request apart from one
  // with status 0.
  std::optional<int> ended;
  // Declared after the members its callbacks write to, and so destroyed before them.
  std::unique_ptr<UpdaterService> service;
  std::unique_ptr<testing::TestApp> app;
};

// The check's answer in short: "null", "<version> from <date> with <body>
// (running <currentVersion>)", or "error <text>".
std::string outcome_of(const Answer& answer) {
  const Json* json = std::get_if<Json>(&answer.value);
  // text_of() puts `ok ` before a result: taking three characters off turns `ok null` into `null`,
  // while an error keeps its whole text.
  if (!json || !json->is_object()) return testing::text_of(answer).substr(json ? 3 : 0);
  const auto text = [](const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); };
  return text((*json)["version"]) + " from " + text((*json)["date"]) + " with " + text((*json)["body"]) + " (running " +
         text((*json)["currentVersion"]) + ")";
}

TEST_F(UpdaterServiceTest, ChecksTheEndpointForEachCase) {
  struct Case {
    const char* name;
    const char* outcome;
  };
  // `older-version` and `build-part` count as updates: with downgrades allowed, a lower version is
  // reported too, and so is one that differs only after the `+`. The same version is answered with
  // null.
  const Case cases[] = {
      {"update", "1.2.0 from 2026-12-01T09:30:00Z with Fixes and improvements (running 1.0.8)"},
      {"no-update", "null"},
      {"same-version", "null"},
      {"older-version", "0.9.0 from 2026-12-01T09:30:00Z with Fixes and improvements (running 1.0.8)"},
      {"build-part", "1.0.8+2 from 2026-12-01T09:30:00Z with Fixes and improvements (running 1.0.8)"},
      {"name-field", "1.2.0 from 2026-12-01T09:30:00Z with Fixes and improvements (running 1.0.8)"},
      {"double-v", "1.2.0 from 2026-12-01T09:30:00Z with Fixes and improvements (running 1.0.8)"},
      {"no-url", "error the `url` field was not set on the updater response"},
      {"no-platform-key", "error the platform `linux-x86_64` was not found on the response `platforms` object"},
      {"server-error", "error Could not fetch a valid release JSON from the remote"},
  };
  for (const auto& c : cases) {
    server_->set_case(c.name);
    EXPECT_EQ(outcome_of(check()), c.outcome) << c.name;
  }
}

const std::string service_origin = "https://api." + std::string(config::build_settings::service_domain);

// Short enough to keep the tests quick, long enough that a busy machine
// still connects and answers the check within it.
constexpr std::chrono::milliseconds test_stall_limit{2500};

TEST_F(UpdaterServiceTest, FailsACheckWhoseManifestIsTooDeepTooLongOrStalled) {
  start(context_with(updater_settings), {.stall_limit = test_stall_limit});
  // The texts repeat the limits: 2097152 is 2 MiB, a default that start() is not asked to change
  // here, and 2500 ms is test_stall_limit, so a new value for that constant needs a new text.
  const std::pair<const char*, std::string> cases[] = {
      {"deep-manifest", "error the updater response is nested deeper than 512 levels"},
      {"endless-manifest", "error the updater response is larger than 2097152 bytes"},
      {"stalled-manifest", "error no data from " + service_origin + "/desktop/linux/x86_64/1.0.8 for 2500 ms"},
  };
  for (const auto& [name, outcome] : cases) {
    server_->set_case(name);
    EXPECT_EQ(outcome_of(check()), outcome) << name;
  }
}

TEST_F(UpdaterServiceTest, FailsADownloadThatStalls) {
  start(context_with(updater_settings), {.stall_limit = test_stall_limit});
  server_->set_case("update", true);
  EXPECT_EQ(testing::text_of(download_and_install()),
            "error no data from " + service_origin + "/downloads/update for 2500 ms");
  // The server outlives this test, so the download it still holds is let go before the next test
  // uses it.
  server_->release();
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(temp.names().empty());
}

TEST_F(UpdaterServiceTest, CutsOffAManifestOrADownloadThatTrickles) {
  // The stand-in sends a byte every 500 ms: never a stall. Each limit is
  // short enough that the call still answers within the test's wait.
  start(context_with(updater_settings),
        {.check_time_limit = std::chrono::seconds(3),
         .download_speed_floor = {.bytes_per_second = 1024, .window = std::chrono::seconds(2)}});
  // The check is cut off by its total time, the download by its speed: two bytes a second against
  // a floor of 1024, judged over two seconds.
  server_->set_case("trickle-manifest");
  EXPECT_EQ(outcome_of(check()),
            "error the answer from " + service_origin + "/desktop/linux/x86_64/1.0.8 took longer than 3 s");
  server_->set_case("trickle-download");
  EXPECT_EQ(testing::text_of(download_and_install()),
            "error less than 1024 bytes/s from " + service_origin + "/downloads/trickle-download for 2 s");
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(temp.names().empty());
}

TEST_F(UpdaterServiceTest, RunsOneDownloadAtATime) {
  server_->set_case("update", true);
  const Json first = std::get<Json>(check().value);
  const Json second = std::get<Json>(check().value);
  const auto downloads = [] {
    std::size_t count = 0;
    for (const auto& call : server_->calls()) count += call["path"] == "/downloads/update";
    return count;
  };
  // Downloads of earlier tests may still be in the server's list, so the test counts from here.
  const std::size_t before = downloads();
  // Stands before the threads, whose destructors join them, so both can still write here if the
  // test ends early.
  Answer answers[2];
  // The loop after this line waits until the request has reached the server; without it the later
  // thread could get its turn first.
  std::jthread earlier([&] { answers[0] = download_and_install(first); });
  while (downloads() == before) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::jthread later([&] { answers[1] = download_and_install(second); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The later one waits while the earlier one holds still half-way.
  EXPECT_EQ(downloads(), before + 1);
  server_->release();
  earlier.join();
  later.join();
  EXPECT_EQ(testing::text_of(answers[0]), "ok null");
  EXPECT_EQ(testing::text_of(answers[1]), "ok null");
  EXPECT_EQ(downloads(), before + 2);
  EXPECT_EQ(started.size(), 2u);
}

TEST_F(UpdaterServiceTest, PassesOverAnEndpointThatAnswersAnErrorStatus) {
  Json two_endpoints = updater_settings;
  // The server has no manifest under the first endpoint's path, so the result must come from the
  // second.
  two_endpoints["endpoints"] = {"https://api.tessaloom.example/elsewhere/{{target}}/{{arch}}/{{current_version}}",
                                updater_settings["endpoints"][0]};
  start(context_with(two_endpoints));
  server_->set_case("update");
  EXPECT_EQ(outcome_of(check()), "1.2.0 from 2026-12-01T09:30:00Z with Fixes and improvements (running 1.0.8)");
  const Json calls = server_->calls();
  ASSERT_GE(calls.size(), 2u);
  // The two newest calls are this check's, with the failed endpoint first. The size check above
  // also keeps the unsigned index from wrapping.
  EXPECT_EQ(calls[calls.size() - 2]["path"], "/elsewhere/linux/x86_64/1.0.8");
}

TEST_F(UpdaterServiceTest, AsksWithTheRunningVersionAndItsOwnHeaders) {
  server_->set_case("update");
  const Answer answer = check();
  const Json info = std::get<Json>(answer.value);
  EXPECT_EQ(info["rawJson"]["notes"], "Fixes and improvements");
  const Json call = server_->calls().back();
  EXPECT_EQ(call["path"], "/desktop/linux/x86_64/1.0.8");
  EXPECT_EQ(call["headers"]["accept"], "application/json");
  EXPECT_EQ(call["headers"]["user-agent"], "tessaloom-updater/1.0");
}

TEST_F(UpdaterServiceTest, HandsAVerifiedInstallerOverAndEndsTheProcess) {
  server_->set_case("update");
  EXPECT_EQ(testing::text_of(download_and_install()), "ok null");
  // The newest call is the download, which asks for bytes where the check asked for JSON.
  EXPECT_EQ(server_->calls().back()["headers"]["accept"], "application/octet-stream");

  ASSERT_GE(window.messages.size(), 3u);
  EXPECT_EQ(window.messages.front()["event"], "Started");
  const auto length = window.messages.front()["data"]["contentLength"].get<std::uint64_t>();
  EXPECT_EQ(window.messages.back(), Json({{"event", "Finished"}}));
  std::uint64_t received = 0;
  // Leaves out the first and the last message. The chunk lengths between them must add up to the
  // announced length, so a chunk lost or reported twice would show.
  for (std::size_t i = 1; i + 1 < window.messages.size(); ++i) {
    EXPECT_EQ(window.messages[i]["event"], "Progress");
    received += window.messages[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, length);

  ASSERT_EQ(started.size(), 1u);
  const fs::path installer = started[0].program;
  EXPECT_EQ(installer.filename(), "Tessaloom-1.2.0-installer");
  EXPECT_TRUE(installer.parent_path().filename().string().starts_with("Tessaloom-1.2.0-updater-"));
  EXPECT_EQ(installer.parent_path().parent_path(), temp.path());
  EXPECT_EQ(fs::status(installer).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::file_size(installer), length);
  // The running program's own arguments follow `/ARGS`, one element each, and `two words` is not
  // split.
  EXPECT_EQ(started[0].arguments, (std::vector<CommandArgument>{{"/UPDATE"}, {"/ARGS"}, {"--flag"}, {"two words"}}));
  EXPECT_EQ(ended, 0);
}

TEST_F(UpdaterServiceTest, InstallsAnOlderVersionOrOneWithAnotherBuildPart) {
  const std::pair<const char*, const char*> cases[] = {
      {"older-version", "Tessaloom-0.9.0-installer"},
      {"build-part", "Tessaloom-1.0.8+2-installer"},
  };
  for (const auto& [name, installer] : cases) {
    server_->set_case(name);
    // The recorded end of the process does not stop the service, so the same one installs again
    // and the earlier command has to be cleared.
    started.clear();
    EXPECT_EQ(testing::text_of(download_and_install()), "ok null") << name;
    ASSERT_EQ(started.size(), 1u) << name;
    EXPECT_EQ(fs::path(started[0].program).filename(), installer);
  }
}

TEST_F(UpdaterServiceTest, FailsBeforeTheHandOverAndWritesNothingUnverified) {
  struct Case {
    const char* name;
    const char* error;
  };
  // The cases fail at different stages: at the download's status, at the signature, and after it,
  // when the archive has no installer for Linux. In that last case the empty folder checked below
  // means that nothing unpacked was left behind.
  const Case cases[] = {
      {"download-404", "Download request failed with status: 404 Not Found"},
      {"wrong-key", "The signature was created with a different key than the one provided"},
      {"altered-payload", "The signature verification failed"},
      {"zip-both-kinds", "binary for the current target not found in the archive"},
  };
  for (const auto& c : cases) {
    server_->set_case(c.name);
    window.messages.clear();
    EXPECT_EQ(testing::text_of(download_and_install()), std::string("error ") + c.error) << c.name;
    EXPECT_TRUE(temp.names().empty()) << c.name;
    EXPECT_TRUE(started.empty()) << c.name;
    EXPECT_FALSE(ended) << c.name;
  }
  // A failed download sends no message; the others finished theirs.
  server_->set_case("download-404");
  window.messages.clear();
  // Run again because the loop does not look at the messages; the answer itself was compared
  // there.
  download_and_install();
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(UpdaterServiceTest, ReportsAMissingLengthAsNull) {
  server_->set_case("no-content-length");
  EXPECT_EQ(testing::text_of(download_and_install()), "ok null");
  ASSERT_FALSE(window.messages.empty());
  // `contentLength` is present with null rather than left out, and the download succeeds without
  // it.
  EXPECT_EQ(window.messages.front(), Json({{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
  EXPECT_EQ(started.size(), 1u);
}

TEST_F(UpdaterServiceTest, TakesTheLinuxProgramOutOfAnArchive) {
  server_->set_case("zip");
  EXPECT_EQ(testing::text_of(download_and_install()), "ok null");
  ASSERT_EQ(started.size(), 1u);
  // The installer keeps its name from the archive, while a bare program is named after product and
  // version.
  EXPECT_EQ(fs::path(started[0].program).filename(), "tessaloom-setup");
  EXPECT_EQ(ended, 0);
}

TEST_F(UpdaterServiceTest, RefusesADownloadLargerThanItHolds) {
  start(context_with(updater_settings), {.max_payload_bytes = 1000});
  // One answer declares its length and the other does not, so the limit has to hold for the bytes
  // received as well.
  for (const char* name : {"update", "no-content-length"}) {
    server_->set_case(name);
    EXPECT_EQ(testing::text_of(download_and_install()), "error the update is larger than 1000 bytes") << name;
  }
  EXPECT_TRUE(started.empty());
}

TEST_F(UpdaterServiceTest, TheOrderlyExitStopsADownloadAndHandsNothingOver) {
  server_->set_case("update", true);
  const Json info = std::get<Json>(check().value);
  // The call below blocks, so the exit has to come from another thread. That thread is joined at
  // the end of the test body, while the service still exists.
  std::jthread quit([this] {
    // The download holds still half-way by then, or has not begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    service->on_exit(*app);
  });
  EXPECT_EQ(testing::text_of(app->call(*service, "download_and_install",
                                       {{"onEvent", "tessaloom-channel:7"}, {"rid", info["rid"]}})),
            "error the update was stopped: the program is ending");
  server_->release();
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(temp.names().empty());
}

TEST_F(UpdaterServiceTest, RefusesCallsItCannotServe) {
  server_->set_case("update");
  struct Case {
    const char* command;
    Json args;
    const char* answer;
  };
  const Case cases[] = {
      {"check",
       {{"allowDowngrades", false}},
       "error invalid args `allowDowngrades` for command `check`: only checks that allow downgrades are supported"},
      {"download_and_install", {{"onEvent", "tessaloom-channel:7"}, {"rid", 999}}, "error resource id 999 is invalid"},
      {"download_and_install",
       {{"onEvent", 5}, {"rid", 1}},
       "error invalid args `onEvent` for command `download_and_install`: expected a channel"},
      {"install", Json::object(), "error Command plugin:updater|install not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(testing::text_of(app->call(*service, c.command, c.args)), c.answer);

  // A rid is used once.
  const Json info = std::get<Json>(check().value);
  // Uses the `rid` up; its answer does not matter here. The second call then gets the same error
  // as the unknown id 999 above.
  app->call(*service, "download_and_install", {{"onEvent", "tessaloom-channel:7"}, {"rid", info["rid"]}});
  EXPECT_EQ(testing::text_of(app->call(*service, "download_and_install",
                                       {{"onEvent", "tessaloom-channel:7"}, {"rid", info["rid"]}})),
            "error resource id " + info["rid"].dump() + " is invalid");
}

TEST_F(UpdaterServiceTest, FailsEveryCheckWithTheReasonItsSettingsCannotBeUsed) {
  Json no_endpoints = updater_settings;
  no_endpoints["endpoints"] = Json::array();
  Json insecure = updater_settings;
  insecure["endpoints"] = {"http://api.tessaloom.example/desktop/{{target}}/{{arch}}/{{current_version}}"};
  const std::pair<std::optional<Json>, const char*> cases[] = {
      {std::nullopt, "error Updater does not have any endpoints set."},
      {no_endpoints, "error Updater does not have any endpoints set."},
      {insecure, "error The configured updater endpoint must use a secure protocol like `https`."},
  };
  for (const auto& [settings, answer] : cases) {
    // start() asserts that setup() succeeds, so unusable settings do not keep the service from
    // starting; the reason comes with the check.
    start(context_with(settings));
    EXPECT_EQ(testing::text_of(check()), answer);
  }
}

}  // namespace
}  // namespace platform
