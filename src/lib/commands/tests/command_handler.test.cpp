/*
 * Runs command_handler on tables of cases against an in-memory store and compares the answers, the
 * number of store calls and the credentials left behind. Four functions build the tables, and one
 * parameterised test fills a fresh store from a case, sets its failure code, runs the steps in
 * order and then inspects the store. A separate test looks at the fields the tables leave out:
 * user name, comment and alias. Expected texts are written out in full, since the page receives
 * them word for word.
 */
#include "src/lib/commands/command_handler.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "src/lib/credentials/credential_entry.hpp"
#include "src/lib/credentials/memory_credential_store.hpp"

namespace host {

namespace {

using Answer = std::expected<nlohmann::json, std::string>;

// Readable in a failure message, and equal exactly when the answers are.
std::string describe(const Answer& answer) {
  // The leading word separates a text answer from a failure with the same text, and dump puts a
  // JSON string in quotes, so the string "null" differs from null.
  return answer ? "answer " + answer->dump() : "failure \"" + answer.error() + "\"";
}

using nlohmann::json;

Answer ok(json value) { return value; }
Answer fails(std::string text) { return std::unexpected(std::move(text)); }

const Answer null_answer = ok(nullptr);
const std::string no_entry = "NO_ENTRY: No matching entry found in secure storage";
const std::string bad_encoding = "UNKNOWN_KEYRING_ERROR: Data is not UTF-8 encoded";
const std::string comment_too_long =
    "UNKNOWN_KEYRING_ERROR: Attribute 'comment' is longer than platform limit of 256 chars";
const std::string user_too_long =
    "UNKNOWN_KEYRING_ERROR: Attribute 'user' is longer than platform limit of 513 chars";
const std::string value_too_long =
    "UNKNOWN_KEYRING_ERROR: Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";

std::string repeat(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The UTF-16 little-endian form, low byte first and then zero: "v" becomes 0x76, 0x00. It holds
// for ASCII only, as a byte above 0x7F is not a character of its own in UTF-8.
SecretBytes ascii_blob(std::string_view text) {
  SecretBytes blob;
  for (const char c : text) blob.insert(blob.end(), {static_cast<std::uint8_t>(c), 0});
  return blob;
}

// A credential under the front end's key, as any program may have left it.
GenericCredential stored(SecretBytes blob) {
  // Dereferenced without a test because this nine-byte key gives a comment of 56 bytes, well below
  // the limit of 256.
  const auto entry = make_credential_entry(credential_service, "authState");
  return {entry->target_name, entry->user_name, entry->comment, entry->target_alias, std::move(blob)};
}

json key(std::string_view k) { return {{"key", k}}; }
json key_value(std::string_view k, std::string_view v) { return {{"key", k}, {"value", v}}; }

// One call and the answer it must give. The steps of a case share one store, so a get can read
// what an earlier set wrote.
struct Step {
  std::string command;
  CommandBody body;
  Answer answer;
};

// Cases fill these members by position, so a new member belongs at the end with a default. An
// empty store_calls or after means that the test does not look at it, which differs from an
// expected count of 0 or an expected empty list.
struct CommandCase {
  std::string name;
  std::vector<Step> steps;
  std::vector<GenericCredential> before = {};
  std::optional<std::uint32_t> failure = std::nullopt;
  std::optional<std::size_t> store_calls = std::nullopt;
  // Target name and blob of every credential left in the store.
  std::optional<std::vector<std::pair<std::string, SecretBytes>>> after = std::nullopt;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name;
// otherwise it would print the struct's raw bytes.
void PrintTo(const CommandCase& test_case, std::ostream* out) { *out << test_case.name; }

// Mostly calls that fail before the store is reached. Where a count of 0 is given, it proves that
// the refusal came first. The unknown-name text repeats the name as received, so "get_entry "
// leaves two blanks before "not found".
std::vector<CommandCase> name_and_argument_cases() {
  const auto bytes = CommandBody(std::vector<std::uint8_t>{1, 2, 3});
  return {
      {"GreetsByName", {{"greet", json{{"name", "Ada"}}, ok("Hello, Ada! You've been greeted from C++!")}}},
      {"GreetsAnEmptyName", {{"greet", json{{"name", ""}}, ok("Hello, ! You've been greeted from C++!")}}},
      {"NameDifferingInCase", {{"Get_entry", key("authState"), fails("Command Get_entry not found")}}, {}, {}, 0},
      {"NameWithTrailingBlank", {{"get_entry ", key("authState"), fails("Command get_entry  not found")}}, {}, {}, 0},
      {"EmptyName", {{"", json::object(), fails("Command  not found")}}},
      {"MissingKey",
       {{"get_entry", json::object(),
         fails("invalid args `key` for command `get_entry`: command get_entry missing required key key")}},
       {}, {}, 0},
      {"BodyNotAnObject",
       {{"delete_entry", json::array({"authState"}),
         fails("invalid args `key` for command `delete_entry`: command delete_entry missing required key key")}},
       {}, {}, 0},
      {"BytesBody",
       {{"get_entry", bytes,
         fails("invalid args `key` for command `get_entry`: command get_entry expected a value for key key "
               "but the IPC call used a bytes payload")}},
       {}, {}, 0},
      {"GreetWithBytesBody",
       {{"greet", bytes,
         fails("invalid args `name` for command `greet`: command greet expected a value for key name "
               "but the IPC call used a bytes payload")}}},
      {"KeyIsTestedBeforeValue",
       {{"set_entry", json{{"key", 5}},
         fails("invalid args `key` for command `set_entry`: invalid type: integer `5`, expected a string")}},
       {}, {}, 0},
      {"MissingValue",
       {{"set_entry", key("authState"),
         fails("invalid args `value` for command `set_entry`: command set_entry missing required key value")}},
       {}, {}, 0},
      {"ValueIsAnObject",
       {{"set_entry", json{{"key", "authState"}, {"value", {{"accessToken", "a"}}}},
         fails("invalid args `value` for command `set_entry`: invalid type: map, expected a string")}},
       {}, {}, 0},
      {"KeyIsAnArray",
       {{"delete_entry", json{{"key", json::array()}},
         fails("invalid args `key` for command `delete_entry`: invalid type: sequence, expected a string")}}},
      {"KeyIsNegative",
       {{"get_entry", json{{"key", -3}},
         fails("invalid args `key` for command `get_entry`: invalid type: integer `-3`, expected a string")}}},
      {"KeyIsFractional",
       {{"get_entry", json{{"key", 1.5}},
         fails("invalid args `key` for command `get_entry`: invalid type: floating point `1.5`, expected a string")}}},
      {"KeyIsAWholeFloat",
       {{"get_entry", json::parse(R"({"key": 100.0})"),
         fails("invalid args `key` for command `get_entry`: invalid type: floating point `100.0`, "
               "expected a string")}}},
      {"NameIsNull",
       {{"greet", json{{"name", nullptr}},
         fails("invalid args `name` for command `greet`: invalid type: null, expected a borrowed string")}}},
      {"NameIsBoolean",
       {{"greet", json{{"name", true}},
         fails("invalid args `name` for command `greet`: invalid type: boolean `true`, expected a borrowed string")}}},
      {"OtherMembersIgnored",
       {{"set_entry", json{{"key", "authState"}, {"value", "v"}, {"Key", 1}, {"extra", nullptr}}, null_answer}},
       {}, {}, 1, {{{"authState.tessaloom", ascii_blob("v")}}}},
  };
}

// Values as they pass to and from the store. Blobs that are not valid UTF-16 make a get fail, yet
// set and delete succeed on them; their count of 1 shows that neither reads the old credential
// first.
std::vector<CommandCase> credential_cases() {
  const std::string non_bmp = "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E";
  const std::string blanks = "  line one\nline two\r\n\tend  ";
  // 640 characters of two UTF-16 units each are 1280 units, or 2560 bytes, exactly the limit. One
  // more "x" makes 2562 bytes, which must be refused with the old value kept and no store call.
  const std::string units_1280 = repeat("\xF0\x9F\x98\x80", 640);
  // Three bytes cannot be divided into two-byte units.
  const SecretBytes odd_blob = {'A', 0, 'B'};
  // Read low byte first, the first unit is 0xD83D, the first half of a surrogate pair, and 'A'
  // follows where the second half must stand.
  const SecretBytes unpaired_surrogate = {0x3D, 0xD8, 'A', 0};
  return {
      {"GetMissing", {{"get_entry", key("authState"), fails(no_entry)}}, {}, {}, 1},
      {"DeleteMissing", {{"delete_entry", key("authState"), fails(no_entry)}}, {}, {}, 1},
      {"SetCreates", {{"set_entry", key_value("authState", "{}"), null_answer}}, {}, {}, 1,
       {{{"authState.tessaloom", ascii_blob("{}")}}}},
      {"GetStoredText", {{"get_entry", key("authState"), ok(" {\"a\":1}\n")}}, {stored(ascii_blob(" {\"a\":1}\n"))}},
      {"DeleteRemoves", {{"delete_entry", key("authState"), null_answer}}, {stored(ascii_blob("x"))}, {}, 1, {{}}},
      {"RoundTripOutsideTheBmp",
       {{"set_entry", key_value("authState", non_bmp), null_answer}, {"get_entry", key("authState"), ok(non_bmp)}}},
      {"RoundTripLineBreaksAndBlanks",
       {{"set_entry", key_value("authState", blanks), null_answer}, {"get_entry", key("authState"), ok(blanks)}}},
      {"RoundTripEmptyValue",
       {{"set_entry", key_value("authState", ""), null_answer}, {"get_entry", key("authState"), ok("")}},
       {}, {}, 2, {{{"authState.tessaloom", {}}}}},
      {"ValueOf1280UnitsIsWritten",
       {{"set_entry", key_value("authState", units_1280), null_answer},
        {"get_entry", key("authState"), ok(units_1280)}}},
      {"ValueOf1281UnitsIsRefused",
       {{"set_entry", key_value("authState", units_1280 + "x"), fails(value_too_long)}},
       {stored(ascii_blob("kept"))}, {}, 0, {{{"authState.tessaloom", ascii_blob("kept")}}}},
      {"EmptyKey",
       {{"set_entry", key_value("", "v"), null_answer}, {"get_entry", key(""), ok("v")}},
       {}, {}, 2, {{{".tessaloom", ascii_blob("v")}}}},
      {"GetOddBlob", {{"get_entry", key("authState"), fails(bad_encoding)}}, {stored(odd_blob)}},
      {"SetOverOddBlob", {{"set_entry", key_value("authState", "new"), null_answer}}, {stored(odd_blob)}, {}, 1,
       {{{"authState.tessaloom", ascii_blob("new")}}}},
      {"DeleteOddBlob", {{"delete_entry", key("authState"), null_answer}}, {stored(odd_blob)}, {}, 1, {{}}},
      {"GetUnpairedSurrogate", {{"get_entry", key("authState"), fails(bad_encoding)}}, {stored(unpaired_surrogate)}},
      {"SetOverUnpairedSurrogate", {{"set_entry", key_value("authState", "new"), null_answer}},
       {stored(unpaired_surrogate)}, {}, 1, {{{"authState.tessaloom", ascii_blob("new")}}}},
      {"DeleteUnpairedSurrogate", {{"delete_entry", key("authState"), null_answer}}, {stored(unpaired_surrogate)},
       {}, 1, {{}}},
  };
}

// Limits on the key's length, counted in UTF-8 bytes. The comment holds the key twice and 38
// further bytes, so a key of 109 bytes gives 256 and fits, while one of 110 gives 258 and does
// not.
std::vector<CommandCase> key_limit_cases() {
  struct Key {
    std::string name;
    std::string key;
    std::string failure;
  };
  // 513 bytes still pass the user limit and fail on the comment; 514 fail on the user name, which
  // is tested first. The 55 characters of two bytes show that bytes count: counted as characters,
  // the comment would be 148 long and fit.
  const Key keys[] = {{"Of110Bytes", repeat("k", 110), comment_too_long},
                      {"Of55TwoByteCharacters", repeat("\xC3\xA9", 55), comment_too_long},
                      {"Of513Bytes", repeat("k", 513), comment_too_long},
                      {"Of514Bytes", repeat("k", 514), user_too_long}};
  std::vector<CommandCase> cases;
  // The second binding is called k because the name key would hide the helper function called in
  // the loop.
  for (const auto& [name, k, failure] : keys) {
    // A count of 0 for each command shows that the length is tested before the store is asked; a
    // set must also leave the store empty.
    cases.push_back({"GetKey" + name, {{"get_entry", key(k), fails(failure)}}, {}, {}, 0});
    cases.push_back({"SetKey" + name, {{"set_entry", key_value(k, "v"), fails(failure)}}, {}, {}, 0, {{}}});
    cases.push_back({"DeleteKey" + name, {{"delete_entry", key(k), fails(failure)}}, {}, {}, 0});
  }
  const std::string longest = repeat("k", 109);
  cases.push_back({"KeyOf109BytesWorks",
                   {{"set_entry", key_value(longest, "v"), null_answer},
                    {"get_entry", key(longest), ok("v")},
                    {"delete_entry", key(longest), null_answer}},
                   {}, {}, 3, {{}}});
  return cases;
}

// Failures reported by the store itself. Each case expects one call, so there is no second
// attempt, and the credential stored beforehand must remain unchanged. Code 1168 on a write gives
// the missing-entry text too, since the translation looks at the code alone and not at the
// operation.
std::vector<CommandCase> store_failure_cases() {
  const std::string no_session =
      "UNKNOWN_KEYRING_ERROR: Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION";
  const std::string access_denied = "UNKNOWN_KEYRING_ERROR: Platform secure storage failure: Windows error code 5";
  const std::string bad_user = "UNKNOWN_KEYRING_ERROR: Platform secure storage failure: Windows ERROR_BAD_USERNAME";
  const auto before = std::vector{stored(ascii_blob("kept"))};
  const auto kept = std::vector<std::pair<std::string, SecretBytes>>{{"authState.tessaloom", ascii_blob("kept")}};
  return {
      {"GetWithoutLogonSession", {{"get_entry", key("authState"), fails(no_session)}}, before, 1312, 1, kept},
      {"SetWithoutLogonSession", {{"set_entry", key_value("authState", "v"), fails(no_session)}}, before, 1312, 1,
       kept},
      {"DeleteWithoutLogonSession", {{"delete_entry", key("authState"), fails(no_session)}}, before, 1312, 1, kept},
      {"GetAccessDenied", {{"get_entry", key("authState"), fails(access_denied)}}, before, 5, 1, kept},
      {"SetBadUserName", {{"set_entry", key_value("authState", "v"), fails(bad_user)}}, before, 2202, 1, kept},
      {"SetNotFound", {{"set_entry", key_value("authState", "v"), fails(no_entry)}}, before, 1168, 1, kept},
  };
}

class CommandHandler : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandHandler, AnswersAndLeavesTheStoreAsExpected) {
  const auto& test_case = GetParam();
  MemoryCredentialStore store;
  // Filling the store this way must not count as a call: cases that begin with one credential and
  // make one call expect 1.
  for (const auto& credential : test_case.before) store.put(credential);
  store.fail_with(test_case.failure);

  for (const auto& step : test_case.steps) {
    EXPECT_EQ(describe(command_handler(step.command, step.body, store)), describe(step.answer))
        << "command " << step.command;
  }
  if (test_case.store_calls) {
    EXPECT_EQ(store.call_count(), *test_case.store_calls);
  }
  if (test_case.after) {
    // Equal sizes together with a match for each expected name rule out leftover credentials, as
    // the expected names are distinct.
    EXPECT_EQ(store.size(), test_case.after->size());
    for (const auto& [target_name, blob] : *test_case.after) {
      const auto* credential = store.find(target_name);
      // Stops here on a missing credential, since the next line reads through the pointer.
      ASSERT_NE(credential, nullptr) << target_name;
      EXPECT_EQ(credential->blob, blob) << target_name;
    }
  }
}

// GoogleTest appends this name to the test's, so names must be unique within a table and hold only
// letters, digits or underscores.
std::string case_name(const testing::TestParamInfo<CommandCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(NamesAndArguments, CommandHandler, testing::ValuesIn(name_and_argument_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Credentials, CommandHandler, testing::ValuesIn(credential_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(KeyLimits, CommandHandler, testing::ValuesIn(key_limit_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(StoreFailures, CommandHandler, testing::ValuesIn(store_failure_cases()), case_name);

// A set writes the complete record: the user name, comment and alias found under the same target
// name must give way, not just the blob.
TEST(CommandHandlerRecord, SetReplacesTheWholeRecordOfTheKey) {
  MemoryCredentialStore store;
  store.put({"authState.tessaloom", "someone else", "old comment", "old alias", ascii_blob("old")});

  ASSERT_EQ(describe(command_handler("set_entry", key_value("authState", "new"), store)), describe(null_answer));

  ASSERT_EQ(store.size(), 1u);
  const auto* credential = store.find("authState.tessaloom");
  ASSERT_NE(credential, nullptr);
  EXPECT_EQ(credential->user_name, "authState");
  EXPECT_EQ(credential->comment, "authState@tessaloom:authState.tessaloom (tessaloom v1.0)");
  EXPECT_EQ(credential->target_alias, "");
  EXPECT_EQ(credential->blob, ascii_blob("new"));
}

}  // namespace
}  // namespace host
