/*
 * Checks how the text of a page's message is parsed: the key alone, the whole message, or bare
 * arguments. The readers share one nesting limit, max_message_depth, and return no value for what
 * they refuse.
 */
#include "platform/bridge_message.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

// A message whose args are `depth` nested arrays, so that the message is
// nested depth + 1 levels.
std::string nested_message(std::size_t depth) {
  // The object itself is one level: depth 2 gives {"cmd":"greet","args":[[]],"key":"k"}, three
  // levels deep. The key stands after the nested part, so a reader has to get past that first.
  return R"({"cmd":"greet","args":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"key":"k"})";
}

// An object without a string as its key yields an empty key, while text that is no object, is
// malformed or is too deep yields none. Only the outermost "key" counts, the last one wins, and
// brackets inside a string add no depth.
TEST(BridgeMessage, ReadsTheKeyOfWhatIsAMessageOnly) {
  struct Case {
    std::string text;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {R"({"cmd":"greet","key":"k1","args":{"key":"inner"}})", "k1"},
      {R"({"key":"first","key":"last"})", "last"},
      {R"({"args":{"key":"inner"}})", ""},
      {R"({"key":1})", ""},
      {R"({"key":{"a":"b"}})", ""},
      {R"({"key":["k"]})", ""},
      {R"({"key":null,"cmd":"x"})", ""},
      {R"({"key":"k","args":"text with ]]]] and {{{{"})", "k"},
      {nested_message(max_message_depth - 1), "k"},
      {nested_message(max_message_depth), std::nullopt},
      {nested_message(100000), std::nullopt},
      {R"(["key","k"])", std::nullopt},
      {R"("k")", std::nullopt},
      {"12", std::nullopt},
      {"not json", std::nullopt},
      {R"({"key":"k"} trailing)", std::nullopt},
      {R"({"key":"k")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(read_message_key(c.text), c.key);
  }
}

// Only "cmd" has to be present: args, headers and url fall back to empty values, but a wrong type
// in headers or url fails the whole message.
TEST(BridgeMessage, ReadsTheFieldsWithTheirTypes) {
  const auto message = read_message(
      R"({"cmd":"plugin:fs|exists","key":"k","args":{"path":"/a"},"headers":{"path":"%2Fa"},"url":"tessaloom://localhost/"})");
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->command, "plugin:fs|exists");
  EXPECT_EQ(message->args, Json({{"path", "/a"}}));
  EXPECT_EQ(message->headers, (Headers{{"path", "%2Fa"}}));
  EXPECT_EQ(message->url, "tessaloom://localhost/");

  const auto bare = read_message(R"({"cmd":"greet"})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->args, Json::object());
  EXPECT_TRUE(bare->headers.empty());
  EXPECT_EQ(bare->url, "");

  for (const std::string& text : std::vector<std::string>{R"({"key":"k"})", R"({"cmd":5})", R"({"cmd":"greet","url":{}})",
                                 R"({"cmd":"greet","headers":[]})", R"({"cmd":"greet","headers":{"a":1}})",
                                 nested_message(max_message_depth)}) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_FALSE(read_message(text).has_value());
  }
}

// No object encloses the arguments here, so max_message_depth arrays are still accepted and one
// more is refused.
TEST(BridgeMessage, ReadsArgumentsOfAnyKindWithinTheDepthLimit) {
  const std::string deepest = std::string(max_message_depth, '[') + std::string(max_message_depth, ']');
  EXPECT_EQ(read_arguments(R"({"rid":1})"), Json({{"rid", 1}}));
  EXPECT_EQ(read_arguments("[1]"), Json::array({1}));
  EXPECT_EQ(read_arguments("7"), Json(7));
  EXPECT_TRUE(read_arguments(deepest).has_value());
  EXPECT_FALSE(read_arguments("[" + deepest + "]").has_value());
  EXPECT_FALSE(read_arguments("{").has_value());
  EXPECT_FALSE(read_arguments("").has_value());
}

}  // namespace
}  // namespace platform
