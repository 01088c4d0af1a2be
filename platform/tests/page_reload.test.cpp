// A page whose web process ended is loaded again, three times in any minute
// at most; the fourth end within a minute ends the app.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/application.hpp"
#include "platform/fake/fake_backend.hpp"
#include "platform/fake/test_context.hpp"
#include "platform/page_reload_bound.hpp"

namespace platform {
namespace {

using fake::FakeBackend;
using std::chrono::seconds;

// A reload counts against the bound while it is less than 60 s old. In "the window slides", 60 is
// admitted because 0 has dropped out; 61 and 89 are refused since 30, 59 and 60 still count; at 90
// the one at 30 is 60 s old and drops out, and the refused 61 and 89 take no place.
TEST(PageReloadBound, AdmitsThreeReloadsInAnySixtySeconds) {
  struct Case {
    const char* name;
    std::vector<int> at;  // seconds from the start
    std::vector<bool> admitted;
  };
  const std::vector<Case> cases{
      {"three at once", {0, 0, 0}, {true, true, true}},
      {"a fourth within the minute", {0, 1, 2, 59}, {true, true, true, false}},
      {"a fourth once the first is a minute old", {0, 1, 2, 60}, {true, true, true, true}},
      {"the window slides", {0, 30, 59, 60, 61, 89, 90}, {true, true, true, true, false, false, true}},
      {"refused ones do not count", {0, 0, 0, 10, 20, 60}, {true, true, true, false, false, true}},
  };
  for (const auto& c : cases) {
    PageReloadBound bound;
    const auto start = PageReloadBound::Clock::time_point{} + seconds(1000);
    std::vector<bool> admitted;
    // The time is passed in, so the test covers ninety seconds without waiting.
    for (int at : c.at) admitted.push_back(bound.admit(start + seconds(at)));
    EXPECT_EQ(admitted, c.admitted) << c.name;
  }
}

TEST(PageReload, LoadsTheEndedPageAgainAndEndsTheAppAtTheFourthEndWithinAMinute) {
  FakeBackend backend;
  for (const char* reason : {"crashed", "exceeded its memory limit", "crashed", "crashed"}) {
    // The reason is copied into the step because the loop variable is gone when run() executes it.
    backend.steps.push_back([reason](FakeBackend& b) { b.page_process_ended("main", reason); });
  }
  Application app(
      AppBuilder{}, fake::test_context(), backend,
      [](const App&, std::string_view, std::string_view, Origin) -> std::expected<void, std::string> { return {}; });
  ::testing::internal::CaptureStderr();
  const auto status = app.run();
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(status.has_value());
  // Ending the app over the fourth crash is no failure of run(): it returns a value, the exit
  // status 101.
  EXPECT_EQ(*status, 101);
  EXPECT_EQ(std::ranges::count(backend.log, "main: load_page_again"), 3);
  // The window was left as it was: hidden.
  EXPECT_FALSE(backend.window("main")->is_visible());
  // A window shown and then hidden again would pass the check above, so the log is searched too.
  EXPECT_EQ(std::ranges::count(backend.log, "main: show"), 0);
  // Only the start of the final message's header is compared; the search below finds its text
  // further on.
  EXPECT_TRUE(stderr_text.starts_with(
      "web view: the web process of window \"main\" crashed; its page is loaded again\n"
      "web view: the web process of window \"main\" exceeded its memory limit; its page is loaded again\n"
      "web view: the web process of window \"main\" crashed; its page is loaded again\n"
      "\nthread '"))
      << stderr_text;
  EXPECT_NE(stderr_text.find("the web process of window \"main\" crashed, the 4th end within 60 s; its page is not "
                             "loaded again\n"),
            std::string::npos)
      << stderr_text;
}

}  // namespace
}  // namespace platform
