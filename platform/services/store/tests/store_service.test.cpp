/*
 * Sends commands to `StoreService` through `TestApp` and compares the answers as text, "ok" with
 * the JSON result or "error" with the message. `StoreFixture` sets up a service over a temporary
 * folder, and its `load` returns the id that later calls pass back as `rid`. What should have
 * reached the disk is read from the folder directly. Two tests build the service themselves,
 * because files or the environment must be prepared before `setup` runs.
 */
#include "platform/services/store/store_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/services/tests/temp_folder.hpp"
#include "platform/services/tests/test_app.hpp"

namespace platform {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::TestApp;
using testing::text_of;
using testing::write_text;

// The member order matters: `store` takes its path from `folder`, and being declared last it is
// destroyed first, while the folder and the app still exist.
struct StoreFixture {
  TempFolder folder;
  TestApp app;
  StoreService store{folder.path()};

  StoreFixture() { EXPECT_TRUE(store.setup(app).has_value()); }

  std::string call(const std::string& command, Json args) { return text_of(app.call(store, command, std::move(args))); }

  std::uint32_t load(const std::string& path) {
    // `run` does not look at `autoSave`; the call shows that an additional argument does no harm.
    auto answer = app.call(store, "load", {{"path", path}, {"autoSave", false}});
    // `std::get` throws when the answer holds something other than JSON, so a refused load stops
    // the test here.
    return std::get<Json>(answer.value).get<std::uint32_t>();
  }
};

TEST(StoreService, AnswersTheCommandsOfTheStoreFiles) {
  StoreFixture f;
  const auto rid = f.load("settings.json");
  struct Step {
    const char* command;
    Json args;
    std::string answer;
  };
  // The rows build on each other and must keep their order. "directory" is listed before
  // "firstSteps" although it was set later, because keys are sorted. The first row and the get of
  // "deviceId" show a missing key as [null,false] and a stored null as [null,true].
  const Step steps[] = {
      {"get", {{"key", "firstSteps"}}, "ok [null,false]"},
      {"set", {{"key", "firstSteps"}, {"value", true}}, "ok null"},
      {"set", {{"key", "directory"}, {"value", "/home/ada/Bilder"}}, "ok null"},
      {"get", {{"key", "firstSteps"}}, "ok [true,true]"},
      {"has", {{"key", "directory"}}, "ok true"},
      {"keys", Json::object(), R"(ok ["directory","firstSteps"])"},
      {"values", Json::object(), R"(ok ["/home/ada/Bilder",true])"},
      {"entries", Json::object(), R"(ok [["directory","/home/ada/Bilder"],["firstSteps",true]])"},
      {"length", Json::object(), "ok 2"},
      {"delete", {{"key", "directory"}}, "ok true"},
      {"delete", {{"key", "directory"}}, "ok false"},
      {"set", {{"key", "deviceId"}, {"value", nullptr}}, "ok null"},
      {"get", {{"key", "deviceId"}}, "ok [null,true]"},
      {"set", {{"key", 42}, {"value", "x"}}, "error invalid args `key` for command `set`: expected a string"},
      {"get", Json::object(), "error invalid args `key` for command `get`: command get missing required key key"},
      {"save", Json::object(), "ok null"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command + (" " + step.args.dump()));
    Json args = step.args;
    args["rid"] = rid;
    EXPECT_EQ(f.call(step.command, args), step.answer);
  }
  // "directory" was deleted along the way and the two refused rows changed nothing, which leaves
  // these two entries.
  EXPECT_EQ(read_text(f.folder / "settings.json"), "{\n  \"deviceId\": null,\n  \"firstSteps\": true\n}");

  EXPECT_EQ(f.call("clear", {{"rid", rid}}), "ok null");
  EXPECT_EQ(f.call("save", {{"rid", rid}}), "ok null");
  EXPECT_EQ(read_text(f.folder / "settings.json"), "{}");

  // Ids count up from 1 and only one file is loaded, so 999 was never handed out.
  EXPECT_EQ(f.call("get", {{"rid", 999}, {"key", "a"}}), "error resource id 999 is invalid");
  EXPECT_EQ(f.call("watch", {{"rid", rid}}), "error Command plugin:store|watch not found");
}

TEST(StoreService, ASecondLoadAnswersTheSameIdWithoutReadingAgain) {
  StoreFixture f;
  write_text(f.folder / "device-id.json", R"({"deviceId": "first"})");
  const auto rid = f.load("device-id.json");
  EXPECT_EQ(f.call("set", {{"rid", rid}, {"key", "deviceId"}, {"value", "in memory"}}), "ok null");
  // Changes the file after it was loaded; if the second load read it again, the get below would
  // not answer "in memory".
  write_text(f.folder / "device-id.json", R"({"deviceId": "changed on disk"})");

  EXPECT_EQ(f.load("device-id.json"), rid);
  // Gets the same id only because the path is normalized before it is looked up.
  EXPECT_EQ(f.load("./device-id.json"), rid);
  EXPECT_EQ(f.call("get", {{"rid", rid}, {"key", "deviceId"}}), R"(ok ["in memory",true])");
  EXPECT_NE(f.load("files.json"), rid);
  EXPECT_EQ(f.call("get_store", {{"path", "device-id.json"}}), "ok " + std::to_string(rid));
  // "get_store" does not open a file, so a name that was never loaded answers null.
  EXPECT_EQ(f.call("get_store", {{"path", "desktop-id.json"}}), "ok null");
}

TEST(StoreService, KeepsStoreFilesInsideItsFolder) {
  StoreFixture f;
  using namespace std::string_literals;
  // The `s` suffix keeps the NUL bytes in the strings. Without it the last path would end at
  // "settings.json" and be accepted. "..\0" has three characters and so does not equal the part
  // "..", which leaves it to the NUL test to refuse it.
  for (const std::string& path : {"../outside.json"s, "a/../../outside.json"s, "/tmp/outside.json"s, ""s, "..\0"s,
                                 "settings.json\0/../../x"s}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(f.call("load", {{"path", path}}),
              "error invalid args `path` for command `load`: a store file is named by a relative path without `..`");
  }
}

// A value of `depth` nested lists around a number.
Json nested(std::size_t depth) {
  Json value = 1;
  // Each round wraps the value in one more list: a depth of 2 gives [[1]].
  for (std::size_t i = 0; i < depth; ++i) value = Json::array({std::move(value)});
  return value;
}

TEST(StoreService, RefusesValuesNestedDeeperThanTheBridgeCarries) {
  StoreFixture f;
  const auto rid = f.load("settings.json");
  EXPECT_EQ(f.call("set", {{"rid", rid}, {"key", "deep"}, {"value", nested(5000)}}),
            "error invalid args `value` for command `set`: nested deeper than 512 levels");
  // The refused value must not have created the key.
  EXPECT_EQ(f.call("get", {{"rid", rid}, {"key", "deep"}}), "ok [null,false]");

  // The answer to "get" puts the value into a list of its own, so 511 nested lists come back as
  // 512, the number named in the message above.
  EXPECT_EQ(f.call("set", {{"rid", rid}, {"key", "deep"}, {"value", nested(511)}}), "ok null");
  EXPECT_EQ(f.call("get", {{"rid", rid}, {"key", "deep"}}), "ok " + Json::array({nested(511), true}).dump());
}

TEST(StoreService, TheOrderlyExitSavesEveryOpenFileOnce) {
  StoreFixture f;
  const auto settings = f.load("settings.json");
  // Loaded but never changed: the exit saves it all the same, which is why "{}" is expected below.
  f.load("files.json");
  write_text(f.folder / "desktop-id.json", R"({"desktopAppId": 7})");
  EXPECT_EQ(f.call("set", {{"rid", settings}, {"key", "firstSteps"}, {"value", false}}), "ok null");

  // No "save" was sent before, so what is on disk afterwards comes from the exit alone.
  f.store.on_exit(f.app);

  EXPECT_EQ(read_text(f.folder / "settings.json"), "{\n  \"firstSteps\": false\n}");
  EXPECT_EQ(read_text(f.folder / "files.json"), "{}");
  EXPECT_EQ(read_text(f.folder / "desktop-id.json"), R"({"desktopAppId": 7})");  // never opened: untouched
}

TEST(StoreService, RemovesTheTemporariesThatAnEndedSaveLeftInItsFolderAtStart) {
  TempFolder folder;
  std::filesystem::create_directory(folder / "sub");
  // Only the first two names and the one in "sub" fit the pattern. The others break it in one
  // place or more: no leading dot, capital digits, 11 digits instead of 12, or, for ".notes.tmp",
  // 10 characters where at least 19 are needed. The one in "sub" stays because only the folder
  // itself is searched.
  for (const char* name : {".settings.json.0123456789ab.tmp", ".files.json.abcdef012345.tmp", "settings.json",
                           ".notes.tmp", "files.json.0123456789ab.tmp", ".files.json.0123456789AB.tmp",
                           ".files.json.0123456789a.tmp", "sub/.files.json.0123456789ab.tmp"}) {
    write_text(folder / name, "x");
  }
  TestApp app;
  StoreService store{folder.path()};
  ASSERT_TRUE(store.setup(app).has_value());
  auto names = folder.names();
  // Sorting makes the comparison independent of the listing order. By character value "A" comes
  // before "a", so the name ending in 9AB stands before the one ending in 9a.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{".files.json.0123456789AB.tmp", ".files.json.0123456789a.tmp",
                                             ".notes.tmp", "files.json.0123456789ab.tmp", "settings.json", "sub"}));
  EXPECT_TRUE(std::filesystem::exists(folder / "sub/.files.json.0123456789ab.tmp"));
}

TEST(StoreService, KeepsItsFilesBelowTheConfigurationFolderNamedAfterTheApplication) {
  TempFolder home;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because the pointer from `getenv` may no longer be valid once `setenv` has changed the
  // variable.
  const std::string restore = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  {
    TestApp app;
    // Built without a folder, so `setup` has to derive it from the environment.
    StoreService store;
    ASSERT_TRUE(store.setup(app).has_value());
    const Json rid = std::get<Json>(app.call(store, "load", {{"path", "settings.json"}}).value);
    // The folders below `home` do not exist yet; the save creates them.
    EXPECT_EQ(text_of(app.call(store, "save", {{"rid", rid}})), "ok null");
  }
  // Only tested for null here, which tells a variable that was unset from one that was set but
  // empty.
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  EXPECT_EQ(read_text(home / "config/com.tessaloom-desktop.app/settings.json"), "{}");
}

}  // namespace
}  // namespace platform
