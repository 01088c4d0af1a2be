/*
 * Runs the whole host against a fake backend and checks what the tray, its menu, close requests
 * and changes of the tray host do to the window "main". A test queues steps, lambdas that play the
 * user or the desktop, and run_app works through them once the host has started. The results are
 * then read from the backend's log, the window's state, the captured output and the exit status.
 * Each run gets a new backend, so its log holds the operations of that run alone, while the
 * credential store is shared. The last test calls quoted_menu_id directly and starts no host.
 */
#include "src/lib/tray.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_backend.hpp"
#include "src/lib/credentials/memory_credential_store.hpp"
#include "src/lib/menu_id_text.hpp"
#include "src/lib/start.hpp"
#include "platform/fake/test_context.hpp"

namespace host {
namespace {

// Handed to run_app in every run of this file, so whatever one run stores here is still there for
// the next.
MemoryCredentialStore credentials;

using platform::ButtonState;
using platform::MouseButton;
using platform::fake::FakeBackend;

// Runs the host on the fake backend with `steps`, then quits.
int run_steps(FakeBackend& backend, std::vector<std::function<void(FakeBackend&)>> steps) {
  // The steps are moved out of the vector, which is this function's own copy; a caller's const
  // table of steps stays usable. The quit appended after them ends the run, so a test that must
  // end in another way calls run_app itself.
  for (auto& step : steps) backend.steps.push_back(std::move(step));
  backend.steps.push_back([](FakeBackend& b) { b.choose_menu_item("quit"); });
  return run_app(backend, platform::fake::test_context, credentials);
}

// Keeps the log order, so a comparison with a full list checks the sequence of window calls as
// well as their number. Entries without the prefix "main: ", such as markers pushed by a step, are
// left out.
std::vector<std::string> window_operations(const FakeBackend& backend) {
  std::vector<std::string> operations;
  for (const auto& entry : backend.log) {
    if (entry.starts_with("main: ")) operations.push_back(entry);
  }
  return operations;
}

TEST(TrayClick, OnlyTheLeftReleaseShowsAndFocusesTheWindow) {
  using Kind = decltype(platform::TrayIconEvent::kind);
  // The order is that of show_and_focus in tray.cpp; a reordering there fails this test.
  const std::vector<std::string> shown = {"main: set_resizable(true)", "main: set_decorations(true)",
                                          "main: show", "main: set_focus"};
  struct Case {
    const char* name;
    Kind kind;
    bool shows;
  };
  // Press, release and double click are separate events. Only the release with the left button may
  // act, or one physical click would show the window more than once.
  const Case cases[] = {
      {"left press", platform::TrayClick{MouseButton::left, ButtonState::down}, false},
      {"left release", platform::TrayClick{MouseButton::left, ButtonState::up}, true},
      {"right press", platform::TrayClick{MouseButton::right, ButtonState::down}, false},
      {"right release", platform::TrayClick{MouseButton::right, ButtonState::up}, false},
      {"middle press", platform::TrayClick{MouseButton::middle, ButtonState::down}, false},
      {"middle release", platform::TrayClick{MouseButton::middle, ButtonState::up}, false},
      {"left double click", platform::TrayDoubleClick{MouseButton::left}, false},
      {"right double click", platform::TrayDoubleClick{MouseButton::right}, false},
      {"enter", platform::TrayEnter{}, false},
      {"move", platform::TrayMove{}, false},
      {"leave", platform::TrayLeave{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackend backend;
    EXPECT_EQ(run_steps(backend, {[&](FakeBackend& b) { b.tray_event("1", c.kind); }}), 0);
    // The events that must do nothing are compared with an empty list, so even a call that leaves
    // the window hidden fails the case.
    EXPECT_EQ(window_operations(backend), c.shows ? shown : std::vector<std::string>{});
    EXPECT_EQ(backend.window("main")->is_visible(), c.shows);
  }
}

TEST(TrayClick, AClickWhileShownRepeatsTheSteps) {
  FakeBackend backend;
  const auto click = [](FakeBackend& b) {
    b.tray_event("1", platform::TrayClick{MouseButton::left, ButtonState::up});
  };
  EXPECT_EQ(run_steps(backend, {click, click}), 0);
  // The click handler does not ask whether the window is visible: two clicks with four operations
  // each give 8 entries.
  EXPECT_EQ(window_operations(backend).size(), 8u);
  EXPECT_TRUE(backend.window("main")->has_focus());
}

// Whether the desktop has a tray host may be known only a moment after the
// start, once its tray host has answered: the rules of the start apply then.
TEST(TrayHost, WithoutOneTheWindowIsShownAtStartWithALine) {
  using platform::TrayHostPresence;
  const std::vector<std::string> shown = {"main: set_resizable(true)", "main: set_decorations(true)",
                                          "main: show", "main: set_focus"};
  const std::string no_tray_line =
      "No system tray found on this desktop: the window is shown at start, since no tray icon can open it.\n";
  struct Case {
    const char* name;
    // Empty means that the answer is not yet known when the host starts.
    std::optional<TrayHostPresence> at_start;
    // Empty means that no later answer is sent; otherwise the value arrives as the first step of
    // the run.
    std::optional<TrayHostPresence> known_later;
    std::vector<std::string> operations;
    std::string line;
  };
  const Case cases[] = {
      {"tray host", TrayHostPresence::present, std::nullopt, {}, ""},
      {"no tray host", TrayHostPresence::absent, std::nullopt, shown, no_tray_line},
      {"tray host known a moment later", std::nullopt, TrayHostPresence::present, {}, ""},
      {"no tray host known a moment later", std::nullopt, TrayHostPresence::absent, shown, no_tray_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackend backend;
    backend.tray_host = c.at_start;
    std::vector<std::function<void(FakeBackend&)>> steps;
    // Capturing c by reference is enough, since the table outlives the run.
    if (c.known_later) steps.push_back([&c](FakeBackend& b) { b.tray_host_change(*c.known_later); });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_steps(backend, std::move(steps)), 0);
    // The whole of standard error must match, so the cases with a tray host also prove that
    // nothing is written there.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(window_operations(backend), c.operations);
    // The icon is built in all four cases, even when no tray host is there to display it.
    ASSERT_EQ(backend.tray_icons().size(), 1u);
  }
}

TEST(TrayMenu, OnlyExactlyQuitQuits) {
  struct Case {
    std::string id;
    std::string line;
  };
  // Ids that differ from "quit" by case or by a space at either end, and one unrelated id. The
  // handler compares the whole id, so each must end up in the "not handled" line, quoted so that
  // the spaces can be seen.
  const Case cases[] = {
      {"Quit", "menu item MenuId(\"Quit\") not handled\n"},
      {" quit", "menu item MenuId(\" quit\") not handled\n"},
      {"quit ", "menu item MenuId(\"quit \") not handled\n"},
      {"abc", "menu item MenuId(\"abc\") not handled\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    FakeBackend backend;
    ::testing::internal::CaptureStdout();
    // The second step leaves a marker that is logged only if the host outlives the menu choice.
    // The status 0 then comes from the quit that run_steps appends.
    const int status = run_steps(backend, {[&](FakeBackend& b) { b.choose_menu_item(c.id); },
                                           [](FakeBackend& b) { b.log.push_back("still running"); }});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::ranges::count(backend.log, "still running"), 1);
  }
}

TEST(TrayMenu, QuitIsQueuedAndEndsWithZero) {
  FakeBackend backend;
  // The marker after the menu choice shows that exit returns to its caller. The next step must not
  // run any more, which shows that the queued exit is taken up before it.
  backend.steps.push_back([](FakeBackend& b) {
    b.choose_menu_item("quit");
    b.log.push_back("handler returned");
  });
  backend.steps.push_back([](FakeBackend& b) { b.log.push_back("never reached"); });
  EXPECT_EQ(run_app(backend, platform::fake::test_context, credentials), 0);
  EXPECT_EQ(std::ranges::count(backend.log, "handler returned"), 1);
  EXPECT_EQ(std::ranges::count(backend.log, "never reached"), 0);
}

TEST(CloseRequest, HidesTheWindowAndCancelsTheClose) {
  FakeBackend backend;
  bool cancelled = false;
  // The window is first shown by a click, then asked to close, then told that it lost the focus,
  // as happens to a window that is hidden. The last logged operation must still be the hide, so
  // the focus change adds none of its own.
  EXPECT_EQ(run_steps(backend,
                      {[](FakeBackend& b) {
                         b.tray_event("1", platform::TrayClick{MouseButton::left, ButtonState::up});
                       },
                       [&](FakeBackend& b) { cancelled = b.request_close("main"); },
                       [](FakeBackend& b) { b.focus_change("main", false); }}),
            0);
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(backend.window("main")->is_visible());
  EXPECT_EQ(window_operations(backend).back(), "main: hide");
}

// Without a tray host nothing could show a hidden window again: a close
// request ends the app the orderly way, as "Quit" does.
TEST(CloseRequest, WithoutATrayHostEndsTheAppWithZero) {
  FakeBackend backend;
  backend.tray_host = platform::TrayHostPresence::absent;
  bool cancelled = false;
  ::testing::internal::CaptureStderr();
  backend.steps.push_back([&](FakeBackend& b) { cancelled = b.request_close("main"); });
  backend.steps.push_back([](FakeBackend& b) { b.log.push_back("never reached"); });
  // Called without run_steps, since its closing quit would also give 0 and mask a close request
  // that fails to end the app.
  EXPECT_EQ(run_app(backend, platform::fake::test_context, credentials), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(cancelled);
  // The window was shown at start for want of a tray host, and the cancelled close leaves it
  // visible while the app exits.
  EXPECT_TRUE(backend.window("main")->is_visible());
  EXPECT_EQ(std::ranges::count(backend.log, "never reached"), 0);
}

TEST(TrayHostChange, RulesFollowTheTrayHost) {
  using platform::TrayHostPresence;
  const std::vector<std::string> shown = {"main: set_resizable(true)", "main: set_decorations(true)",
                                          "main: show", "main: set_focus"};
  const std::string gone_line =
      "The system tray went away: the window is shown, since no tray icon can open it.\n";
  const auto click = [](FakeBackend& b) {
    b.tray_event("1", platform::TrayClick{MouseButton::left, ButtonState::up});
  };
  const auto close = [](FakeBackend& b) { b.request_close("main"); };
  // Makes a step from a presence. The inner lambda holds it by value because it runs long after
  // this call has returned.
  const auto change = [](TrayHostPresence presence) {
    return [presence](FakeBackend& b) { b.tray_host_change(presence); };
  };
  struct Case {
    const char* name;
    TrayHostPresence at_start;
    std::vector<std::function<void(FakeBackend&)>> steps;
    std::vector<std::string> operations;
    bool visible;
    std::string line;
  };
  // In the second case the line is still written, but the four operations appear once, from the
  // click: a visible window is not shown again. In the third the arrival of a tray host writes
  // nothing and leaves the window alone, yet the later close hides it, where without a host it
  // would end the app.
  const Case cases[] = {
      {"the tray goes while the window is hidden: it is shown",
       TrayHostPresence::present, {change(TrayHostPresence::absent)}, shown, true, gone_line},
      {"the tray goes while the window is shown: it stays as it is",
       TrayHostPresence::present, {click, change(TrayHostPresence::absent)}, shown, true, gone_line},
      {"a tray comes after a start without one: a close hides again",
       TrayHostPresence::absent, {change(TrayHostPresence::present), close},
       {"main: set_resizable(true)", "main: set_decorations(true)", "main: show", "main: set_focus", "main: hide"},
       false,
       "No system tray found on this desktop: the window is shown at start, since no tray icon can open it.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackend backend;
    backend.tray_host = c.at_start;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_steps(backend, c.steps), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(window_operations(backend), c.operations);
    EXPECT_EQ(backend.window("main")->is_visible(), c.visible);
  }
}

TEST(MenuIdText, EscapesLikeADebugString) {
  struct Case {
    std::string id;
    std::string quoted;
  };
  const Case cases[] = {
      {"abc", R"("abc")"},
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"it's", R"("it's")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"tab\tline\nreturn\r", R"("tab\tline\nreturn\r")"},
      {"\x1b[0m", R"("\u{1b}[0m")"},
      {"\x7f", R"("\u{7f}")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"e\xcc\x81", R"("e\u{301}")"},                      // combining acute accent
      {"\xc2\xa0", R"("\u{a0}")"},                         // no-break space
      {"\xe2\x80\x8b", R"("\u{200b}")"},                   // zero-width space
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},        // emoji stays
      {"\xee\x80\x80", R"("\u{e000}")"},                   // private use
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoted_menu_id(c.id), c.quoted) << c.quoted;
  }
}

}  // namespace
}  // namespace host
