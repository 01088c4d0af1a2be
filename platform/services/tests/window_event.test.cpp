/*
 * Tests window and event calls through the whole application on the fake backend. A test first
 * queues steps (page calls, focus changes, tray host changes), then `run` builds the application
 * and runs it, and only after that are the answers, the scripts sent to the window and the
 * backend's log compared. The order in which steps are queued is therefore part of each test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/application.hpp"
#include "platform/fake/fake_backend.hpp"
#include "platform/fake/test_context.hpp"
#include "platform/services/event_service.hpp"
#include "platform/services/tests/test_app.hpp"

namespace platform {
namespace {

using fake::FakeBackend;

// Runs the application on the fake backend with `steps`; every page call
// passes the access check. Answers the calls' answers as text, in order.
struct WindowFixture {
  // The queued steps hold a pointer to the fixture, so it must stay in place until `run` has
  // returned.
  FakeBackend backend;
  AppBuilder builder;
  std::vector<std::string> answers;

  // Queues a page call from the window "main"; nothing is sent until `run`. The answer is appended
  // to `answers` when it arrives, so the expected lists follow the order of the calls.
  void call(std::string command, Json args) {
    // The key is read now, while the fixture still has its builder: `run` moves the builder into
    // the application before the steps take place.
    backend.steps.push_back([this, key = builder.bridge_key(), command = std::move(command),
                             args = std::move(args)](FakeBackend& b) {
      IncomingCall incoming;
      incoming.command = command;
      incoming.key = key;
      incoming.body = args;
      incoming.origin = Origin::local;
      incoming.responder = Responder(
          command, [this](Answer answer) { answers.push_back(testing::text_of(answer)); },
          [&b](std::function<void()> task) { b.post(std::move(task)); });
      b.call("main", std::move(incoming));
    });
  }

  // Focus changes go into the same queue as the calls, so a test can place them before or after a
  // listen or unlisten.
  void focus(bool focused) {
    backend.steps.push_back([focused](FakeBackend& b) { b.focus_change("main", focused); });
  }

  void run() {
    // Every run builds a tray icon during setup, so the tests of hiding differ in the tray host
    // and not in whether an icon was asked for.
    builder.setup([](App& app) -> Result<> {
      TrayIconOptions tray;
      tray.id = app.next_tray_icon_id();
      return app.build_tray_icon(std::move(tray));
    });
    // Moves the builder away, so a fixture can be run once only. The last argument is the access
    // check, which here lets every call pass.
    Application app(std::move(builder), fake::test_context(), backend,
                    [](const App&, std::string_view, std::string_view, Origin) -> std::expected<void, std::string> { return {}; });
    ASSERT_TRUE(app.run().has_value());
  }

  // For use after `run`: the result of the window lookup is used without a check.
  std::vector<std::string> scripts() const { return backend.window("main")->scripts(); }
};

// Gives the arguments of a listen call as JSON text, which the callers parse again. Channel 7
// becomes the handler "tessaloom-channel:7".
std::string listen(std::string_view event, std::string_view label, int channel) {
  return Json{{"event", event},
              {"target", {{"kind", "Window"}, {"label", label}}},
              {"handler", "tessaloom-channel:" + std::to_string(channel)}}
      .dump();
}

TEST(WindowService, SetsTheLogicalSizeAndHides) {
  WindowFixture f;
  f.call("plugin:window|set_size", {{"label", "main"}, {"value", {{"Logical", {{"width", 360}, {"height", 412.5}}}}}});
  f.call("plugin:window|hide", {{"label", "main"}});
  f.call("plugin:window|hide", {{"label", "other"}});
  // Sizes are taken in logical units only; a physical size is refused as a malformed argument.
  f.call("plugin:window|set_size", {{"label", "main"}, {"value", {{"Physical", {{"width", 1}, {"height", 1}}}}}});
  f.call("plugin:window|show", {{"label", "main"}});
  f.run();
  EXPECT_EQ(f.answers, (std::vector<std::string>{
                           "ok null",
                           "ok null",
                           "error window not found",
                           "error invalid args `value` for command `set_size`: expected {\"Logical\": {\"width\", "
                           "\"height\"}}",
                           "error Command plugin:window|show not found",
                       }));
  // The search wants both entries side by side and in this order, but allows other entries around
  // them. If they are not found it returns an empty range at the end of the log, hence the
  // comparison with end().
  const std::vector<std::string> expected_log{"main: set_size(360, 412.5)", "main: hide"};
  EXPECT_TRUE(std::ranges::search(f.backend.log, expected_log).begin() != f.backend.log.end());
}

// A window that no tray icon could show again is never hidden: on a desktop
// without a tray it would be lost for the rest of the run.
TEST(WindowService, HidesOnlyWhileATrayHostCouldShowTheWindowAgain) {
  struct Case {
    const char* name;
    std::optional<TrayHostPresence> at_start;  // none: not known yet
    // None: the tray host does not change between the start and the hide.
    std::optional<TrayHostPresence> before_hide;
    bool hidden;
  };
  // The host's state at the moment of the hide decides, not the one at the start, and a state not
  // known yet counts as no host.
  const Case cases[] = {
      {"tray host", TrayHostPresence::present, std::nullopt, true},
      {"no tray host", TrayHostPresence::absent, std::nullopt, false},
      {"tray host not known yet", std::nullopt, std::nullopt, false},
      {"tray host known a moment after the start", std::nullopt, TrayHostPresence::present, true},
      {"tray host came later", TrayHostPresence::absent, TrayHostPresence::present, true},
      {"tray host went away", TrayHostPresence::present, TrayHostPresence::absent, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    f.backend.tray_host = c.at_start;
    // The window is shown first, so its visibility at the end tells whether the later hide took
    // effect.
    f.backend.steps.push_back([](FakeBackend& b) { ASSERT_TRUE(b.window("main")->show()); });
    // Queued between the show and the hide, so the change is in place when the hide is handled.
    if (c.before_hide) f.backend.steps.push_back([&c](FakeBackend& b) { b.tray_host_change(*c.before_hide); });
    f.call("plugin:window|hide", {{"label", "main"}});
    f.run();
    // The page gets the same answer whether or not the window was hidden; only the visibility
    // differs.
    EXPECT_EQ(f.answers, std::vector<std::string>{"ok null"});
    EXPECT_EQ(f.backend.window("main")->is_visible(), !c.hidden);
  }
}

TEST(EventService, DeliversTheWindowsFocusChangesToItsListeners) {
  WindowFixture f;
  // Listeners are numbered from 1 in the order of the calls, so these three get the ids 1, 2 and
  // 3, which are separate from their channels 7, 8 and 9.
  f.call("plugin:event|listen", Json::parse(listen(focus_event, "main", 7)));
  f.call("plugin:event|listen", Json::parse(listen(blur_event, "main", 8)));
  f.call("plugin:event|listen", Json::parse(listen(blur_event, "other", 9)));
  f.focus(true);
  f.focus(false);
  // Id 2 is the blur listener of "main", so the loss of focus that follows must produce no script.
  f.call("plugin:event|unlisten", {{"event", blur_event}, {"eventId", 2}});
  f.focus(false);
  f.run();
  EXPECT_EQ(f.answers, (std::vector<std::string>{"ok 1", "ok 2", "ok 3", "ok null"}));
  // One script for the gain of focus and one for the first loss. The listener for "other" gets
  // nothing, although it waits for the same event.
  EXPECT_EQ(f.scripts(), (std::vector<std::string>{
                             R"(window.__TESSALOOM_INTERNALS__.runCallback(7, {"event":"tessaloom://focus","id":1,"payload":null}))",
                             R"(window.__TESSALOOM_INTERNALS__.runCallback(8, {"event":"tessaloom://blur","id":2,"payload":null}))",
                         }));
}

TEST(EventService, RefusesMalformedListens) {
  WindowFixture f;
  // The handler "x" is malformed as well, but the error names the target: the target is checked
  // before the handler.
  f.call("plugin:event|listen", {{"event", "tessaloom://focus"}, {"target", {{"kind", "Window"}}}, {"handler", "x"}});
  f.call("plugin:event|listen",
         {{"event", "focus gained"}, {"target", {{"kind", "Any"}}}, {"handler", "tessaloom-channel:1"}});
  f.call("plugin:event|listen", {{"event", "tessaloom://focus"}, {"target", {{"kind", "Any"}}}, {"handler", 5}});
  f.call("plugin:event|listen", {{"event", "tessaloom://focus"}, {"target", {{"kind", 1}}}, {"handler", "x"}});
  f.call("plugin:event|listen", {{"event", "tessaloom://focus"}, {"target", "main"}, {"handler", "x"}});
  f.call("plugin:event|emit", {{"event", "tessaloom://focus"}});
  f.run();
  // One answer for each call in order, each naming the argument at fault; "emit" is not a command
  // the page can use.
  EXPECT_EQ(f.answers,
            (std::vector<std::string>{
                "error invalid args `target` for command `listen`: a window target needs a label",
                "error invalid args `event` for command `listen`: Event name must include only alphanumeric "
                "characters, `-`, `/`, `:` and `_`.",
                "error invalid args `handler` for command `listen`: expected a channel",
                "error invalid args `target` for command `listen`: expected the kind \"Window\" or \"Any\"",
                "error invalid args `target` for command `listen`: expected an object",
                "error Command plugin:event|emit not found",
            }));
}

}  // namespace
}  // namespace platform
