/*
 * Tests the dialog service with scripted dialogs in place of real ones. A call goes through the
 * test application to the service, which asks the dialogs; these record the request and answer at
 * once, and the test compares the answer's text and the record. The dialog service and a file
 * service share one PickedPaths, so a folder picked through the first becomes readable through the
 * second.
 */
#include "platform/services/dialog_service.hpp"

#include <gtest/gtest.h>

#include "platform/services/files/fs_service.hpp"
#include "platform/services/tests/temp_folder.hpp"
#include "platform/services/tests/test_app.hpp"

namespace platform {
namespace {

using testing::TempFolder;
using testing::TestApp;
using testing::text_of;

// Dialogs that answer at once with what the test chose, and record what
// they were asked.
class ScriptedDialogs final : public Dialogs {
 public:
  std::optional<std::filesystem::path> folder;
  bool confirmed = false;
  // Points at the fixture's record, which must outlive the dialogs, since the service owns them.
  std::vector<std::string>* shown;

  explicit ScriptedDialogs(std::vector<std::string>* record) : shown(record) {}

  void pick_folder(Window*, std::move_only_function<void(std::optional<std::filesystem::path>)> done) override {
    shown->push_back("folder");
    done(folder);
  }
  void show_message(Window*, const std::string& title, const std::string& message,
                    std::move_only_function<void()> done) override {
    shown->push_back("message " + title + ": " + message);
    done();
  }
  void confirm(Window*, const std::string& title, const std::string& message,
               std::move_only_function<void(bool)> done) override {
    shown->push_back("confirm " + title + ": " + message);
    done(confirmed);
  }
};

// The order of the members matters: they are initialised from top to bottom, so `shown` and
// `picked` must stand before the members built from them, and `dialogs` before the service that
// takes it over.
struct DialogFixture {
  TempFolder folder;
  std::vector<std::string> shown;
  std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>();
  // Owned by `service`; kept here so that a test can change the scripted answers between calls.
  ScriptedDialogs* dialogs;
  DialogService service;
  // Grants nothing: only the service's own scope can let a path through.
  TestApp app{fake::test_context()};
  FsService fs{picked, std::make_shared<ResponseBodies>()};

  DialogFixture()
      : dialogs(new ScriptedDialogs(&shown)), service(picked, std::unique_ptr<Dialogs>(dialogs)) {}

  std::string call(const std::string& command, Json args) {
    return text_of(app.call(service, command, std::move(args)));
  }
};

const Json one_folder = {{"options", {{"multiple", false}, {"directory", true}}}};

TEST(DialogService, AnswersTheFolderPickedAndLetsTheFileServiceUseIt) {
  DialogFixture f;
  const auto inside = (f.folder / "Kunde").string();
  // Before any pick the path is refused, though it lies in a folder that exists.
  EXPECT_EQ(text_of(f.app.call(f.fs, "exists", {{"path", inside}})), "error forbidden path: " + inside);

  f.dialogs->folder = f.folder.path();
  EXPECT_EQ(f.call("open", one_folder), "ok " + Json(f.folder.path().string()).dump());
  // The pick covers what lies below the folder as well. "Kunde" was never created, so the answer
  // is false rather than a refusal.
  EXPECT_EQ(text_of(f.app.call(f.fs, "exists", {{"path", inside}})), "ok false");
  EXPECT_EQ(text_of(f.app.call(f.fs, "exists", {{"path", f.folder.path().string()}})), "ok true");

  // An empty answer stands for a cancelled dialog and reaches the page as null, not as an error.
  f.dialogs->folder.reset();
  EXPECT_EQ(f.call("open", one_folder), "ok null");
  EXPECT_EQ(f.shown, (std::vector<std::string>{"folder", "folder"}));
}

TEST(DialogService, OpensOnlyTheDialogForOneFolder) {
  DialogFixture f;
  const std::string refusal =
      "error invalid args `options` for command `open`: only the dialog for one folder is available";
  EXPECT_EQ(f.call("open", Json::object()), refusal);
  EXPECT_EQ(f.call("open", {{"options", {{"directory", false}}}}), refusal);
  EXPECT_EQ(f.call("open", {{"options", {{"directory", true}, {"multiple", true}}}}), refusal);
  EXPECT_EQ(f.call("save", Json::object()), "error Command plugin:dialog|save not found");
  // Refused calls must end before a dialog is asked for.
  EXPECT_TRUE(f.shown.empty());
}

TEST(DialogService, ShowsMessagesAndAsks) {
  DialogFixture f;
  EXPECT_EQ(f.call("message", {{"message", "Gespeichert"}}), "ok null");
  f.dialogs->confirmed = true;
  EXPECT_EQ(f.call("confirm", {{"message", "Wirklich?"}, {"title", "Frage"}}), "ok true");
  f.dialogs->confirmed = false;
  EXPECT_EQ(f.call("confirm", {{"message", "Wirklich?"}}), "ok false");
  EXPECT_EQ(f.call("message", Json::object()),
            "error invalid args `message` for command `message`: command message missing required key message");
  // A call without a title gets the default one, and the message call that lacks its text leaves
  // no entry.
  EXPECT_EQ(f.shown, (std::vector<std::string>{"message Tessaloom: Gespeichert", "confirm Frage: Wirklich?",
                                               "confirm Tessaloom: Wirklich?"}));
}

}  // namespace
}  // namespace platform
