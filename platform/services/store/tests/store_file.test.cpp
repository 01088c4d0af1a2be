/*
 * Checks `StoreFile` against real files in temporary folders: the exact bytes of a save, the
 * handling of damaged content, a save that breaks off and a reload. The table tests build a new
 * folder for each row, so no row sees the file of another. Written files are compared as raw text,
 * which keeps a mistake shared by reader and writer from hiding itself.
 */
#include "platform/services/store/store_file.hpp"

#include <gtest/gtest.h>

#include "platform/services/tests/temp_folder.hpp"

namespace platform {
namespace {

using nlohmann::json;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

TEST(StoreFile, WritesTheExactLayout) {
  struct Case {
    const char* name;
    json entries;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", json::object(), "{}"},
      {"one entry", {{"firstSteps", true}}, "{\n  \"firstSteps\": true\n}"},
      {"several entries, a number and null", {{"b", "x"}, {"a", 12}, {"c", nullptr}},
       "{\n  \"a\": 12,\n  \"b\": \"x\",\n  \"c\": null\n}"},
      {"nested values",
       {{"outer", {{"list", {1, "two", json::array()}}, {"empty", json::object()}}}},
       "{\n  \"outer\": {\n    \"empty\": {},\n    \"list\": [\n      1,\n      \"two\",\n      []\n    ]\n  }\n}"},
      {"every escape",
       {{"k\"ey", "quote \" backslash \\ solidus / \b \f \n \r \t \x01 \x1f \x7f"}},
       "{\n  \"k\\\"ey\": \"quote \\\" backslash \\\\ solidus / \\b \\f \\n \\r \\t \\u0001 \\u001f \x7f\"\n}"},
      {"non-ASCII as UTF-8", {{"name", "Grüße ✓ 😀"}}, "{\n  \"name\": \"Grüße ✓ 😀\"\n}"},
      {"settings form text", {{"fileNameParts", R"([{"type":"custom","params":{"value":"-"}}])"}},
       "{\n  \"fileNameParts\": \"[{\\\"type\\\":\\\"custom\\\",\\\"params\\\":{\\\"value\\\":\\\"-\\\"}}]\"\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    StoreFile file(folder / "store.json");
    // The entries go in one by one through `set`, so the "empty" row saves a map that was never
    // changed.
    for (const auto& [key, value] : c.entries.items()) file.set(key, value);
    ASSERT_TRUE(file.save().has_value());
    EXPECT_EQ(read_text(folder / "store.json"), c.bytes);
    // What was written reads back as the same entries.
    EXPECT_EQ(StoreFile(folder / "store.json").entries(), file.entries());
  }
}

TEST(StoreFile, DamagedFilesOpenEmptyAndAreReplacedByTheNextSave) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The rows reach the empty map in different ways. The list, the bare text and null parse but are
  // not objects; the broken, empty, invalid UTF-8 and doubled texts fail to parse; the text with
  // the byte-order mark is refused before parsing, although the object behind it is valid.
  const Case cases[] = {
      {"a list", "[1, 2]"},
      {"broken text", "{\"a\": "},
      {"a byte-order mark", "\xEF\xBB\xBF{\"a\": 1}"},
      {"empty file", ""},
      {"a bare text", "\"settings\""},
      {"null", "null"},
      {"invalid UTF-8", "{\"a\": \"\xFF\"}"},
      {"two objects", "{} {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    write_text(folder / "settings.json", c.text);
    StoreFile file(folder / "settings.json");
    EXPECT_EQ(file.length(), 0u);
    file.set("firstSteps", true);
    ASSERT_TRUE(file.save().has_value());
    EXPECT_EQ(read_text(folder / "settings.json"), "{\n  \"firstSteps\": true\n}");
  }
}

TEST(StoreFile, OpensAMissingFileEmptyAndCreatesItsFoldersOnSave) {
  TempFolder folder;
  const auto path = folder / "app" / "deeper" / "files.json";
  StoreFile file(path);
  EXPECT_EQ(file.keys(), std::vector<std::string>{});
  // Opening alone must create nothing on disk; the two missing folder levels appear with the save.
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(file.save().has_value());
  EXPECT_EQ(read_text(path), "{}");
}

TEST(StoreFile, ASaveThatFailsHalfWayLeavesTheOldFile) {
  TempFolder folder;
  const auto path = folder / "files.json";
  const std::string old_text = "{\n  \"a\": \"old\"\n}";
  write_text(path, old_text);
  StoreFile file(path);
  // The value has 64 * 1024 = 65536 characters, far more than the limit of 4096 below, so the new
  // text cannot be written completely.
  file.set("b", std::string(64 * 1024, 'x'));

  Result<> saved;
  {
    // The limit is confined to this block, because the second save further down has to succeed.
    testing::FileSizeLimit limit(4096);
    saved = file.save();
  }
  ASSERT_FALSE(saved.has_value());
  // The system's text for the failed write has to survive the way through `replace_file` and
  // `save` into the message.
  EXPECT_NE(saved.error().message.find("File too large"), std::string::npos) << saved.error().message;
  EXPECT_EQ(read_text(path), old_text);
  // The partly written replacement must not stay behind under a temporary name.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"files.json"});

  // The change stays in memory and reaches the disk with the next save.
  ASSERT_TRUE(file.save().has_value());
  // A second `StoreFile` reads from disk, so this cannot be satisfied by the map still held in
  // `file`.
  EXPECT_EQ(StoreFile(path).get("b"), json(std::string(64 * 1024, 'x')));
}

TEST(StoreFile, ReloadReadsTheFileAgain) {
  TempFolder folder;
  const auto path = folder / "device-id.json";
  StoreFile file(path);
  file.set("deviceId", "in memory");
  // Written past the open `StoreFile`, so memory and disk now differ and `reload` has to prefer
  // the disk.
  write_text(path, R"({"deviceId": "on disk"})");
  file.reload();
  EXPECT_EQ(file.get("deviceId"), json("on disk"));
  write_text(path, "not json");
  file.reload();
  // A damaged file empties the map on reload; the entries read before are not kept.
  EXPECT_EQ(file.length(), 0u);
}

}  // namespace
}  // namespace platform
