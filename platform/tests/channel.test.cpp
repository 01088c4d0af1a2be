// Channel bytes: counted per channel until the page takes them, and dropped
// with the page they were meant for.

#include "platform/channel.hpp"

#include <gtest/gtest.h>

#include "platform/application.hpp"
#include "platform/fake/fake_backend.hpp"
#include "platform/fake/test_context.hpp"

namespace platform {
namespace {

using fake::FakeBackend;

// Runs `body` as a step of a running application with the window "main".
void with_app(const std::function<void(Application&, FakeBackend&)>& body) {
  FakeBackend backend;
  AppBuilder builder;
  Application app(
      std::move(builder), fake::test_context(), backend,
      [](const App&, std::string_view, std::string_view, Origin) -> std::expected<void, std::string> { return {}; });
  backend.steps.push_back([&](FakeBackend& b) { body(app, b); });
  ASSERT_TRUE(app.run().has_value());
}

TEST(ChannelData, CountsTheBytesEachChannelHasNotTakenYet) {
  with_app([](Application& app, FakeBackend&) {
    ChannelData& data = app.channel_data();
    const Channel first(app, "main", 1);
    const Channel second(app, "main", 2);
    const auto a = data.put(first, Bytes(300));
    const auto b = data.put(first, Bytes(200));
    data.put(second, Bytes(50));
    EXPECT_EQ(data.waiting(first), 500u);
    EXPECT_EQ(data.waiting(second), 50u);

    EXPECT_EQ(data.take(a, "other"), std::nullopt);  // another window's page cannot take them
    EXPECT_EQ(data.take(a, "main")->size(), 300u);
    EXPECT_EQ(data.waiting(first), 200u);
    EXPECT_EQ(data.take(a, "main"), std::nullopt);
    EXPECT_EQ(data.take(b, "main")->size(), 200u);
    EXPECT_EQ(data.waiting(first), 0u);
    EXPECT_EQ(data.waiting(second), 50u);
  });
}

TEST(ChannelData, ANewPageDropsWhatWaitedForTheOldOne) {
  with_app([](Application& app, FakeBackend& backend) {
    ChannelData& data = app.channel_data();
    const Channel old_page(app, "main", 1);
    const Channel other_window(app, "other", 1);
    const auto stranded = data.put(old_page, Bytes(100));
    const auto kept = data.put(other_window, Bytes(10));
    old_page.send(Json{{"bytes", stranded}});

    backend.page_load_started("main");

    EXPECT_EQ(data.take(stranded, "main"), std::nullopt);
    EXPECT_EQ(data.waiting(old_page), std::nullopt);
    EXPECT_EQ(data.waiting(other_window), 10u);
    EXPECT_EQ(data.take(kept, "other")->size(), 10u);
    // What the old page's channels send later is dropped too.
    EXPECT_EQ(data.take(data.put(old_page, Bytes(5)), "main"), std::nullopt);

    // The new page's channel with the same callback id starts empty.
    const Channel new_page(app, "main", 1);
    EXPECT_EQ(data.waiting(new_page), 0u);
    new_page.send(Json{{"bytes", data.put(new_page, Bytes(7))}});
    EXPECT_EQ(data.waiting(new_page), 7u);
  });
}

TEST(Channel, MessagesToAPageThatIsGoneAreNotDelivered) {
  std::vector<std::string> scripts;
  with_app([&](Application& app, FakeBackend& backend) {
    const Channel old_page(app, "main", 4);
    old_page.send(Json{{"n", 1}});
    // Steps run after the tasks posted so far: the first message is in.
    backend.steps.push_back([&app, old_page](FakeBackend& b) {
      old_page.send(Json{{"n", 2}});
      b.page_load_started("main");
      old_page.send(Json{{"n", 3}});
      Channel(app, "main", 4).send(Json{{"n", 4}});
    });
    backend.steps.push_back([&](FakeBackend& b) { scripts = b.window("main")->scripts(); });
  });
  EXPECT_EQ(scripts, (std::vector<std::string>{"window.__TESSALOOM_INTERNALS__.runCallback(4, {\"n\":1})",
                                               "window.__TESSALOOM_INTERNALS__.runCallback(4, {\"n\":4})"}));
}

}  // namespace
}  // namespace platform
