/*
 * Pins down how a key becomes a credential entry: the exact names and comment, the length limits,
 * and which failure is reported when a key breaks more than one of them. The parameterized cases
 * sit on both sides of each limit.
 */
#include "src/lib/credentials/credential_entry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(CredentialEntry, NamesTheFrontEndsKey) {
  const auto entry = make_credential_entry(credential_service, "authState");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->user_name, "authState");
  EXPECT_EQ(entry->target_name, "authState.tessaloom");
  EXPECT_EQ(entry->target_alias, "");
  EXPECT_EQ(entry->comment, "authState@tessaloom:authState.tessaloom (tessaloom v1.0)");
  // Nine bytes of key, used twice, plus 38 fixed ones: 2 * 9 + 38 = 56.
  EXPECT_EQ(entry->comment.size(), 56u);
}

std::string repeat(std::string_view piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

const std::string comment_too_long = "Attribute 'comment' is longer than platform limit of 256 chars";
const std::string user_too_long = "Attribute 'user' is longer than platform limit of 513 chars";

struct KeyCase {
  const char* name;
  std::string key;
  std::string failure;  // empty when the entry is made
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of a key of
// hundreds of bytes.
void PrintTo(const KeyCase& test_case, std::ostream* out) { *out << test_case.name; }

class CredentialEntryKey : public testing::TestWithParam<KeyCase> {};

TEST_P(CredentialEntryKey, IsTestedAgainstTheLimitsInOrder) {
  const auto entry = make_credential_entry(credential_service, GetParam().key);
  if (GetParam().failure.empty()) {
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(entry->comment.size(), 2 * GetParam().key.size() + 38);
  } else {
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error().message, GetParam().failure);
  }
}

// The comment gives out first: 109 bytes make 2 * 109 + 38 = 256 and pass, 110 make 258. The 55
// two-byte characters are also 110 bytes, which shows that bytes are counted. At 514 bytes both
// limits are broken and the user name is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialEntryKey,
    testing::Values(KeyCase{"Empty", "", ""}, KeyCase{"Of109Bytes", repeat("k", 109), ""},
                    KeyCase{"Of110Bytes", repeat("k", 110), comment_too_long},
                    KeyCase{"Of55TwoByteCharacters", repeat("\xC3\xA9", 55), comment_too_long},
                    KeyCase{"Of513Bytes", repeat("k", 513), comment_too_long},
                    KeyCase{"Of514Bytes", repeat("k", 514), user_too_long},
                    KeyCase{"NotUtf8", "key\xFF", "Data is not UTF-8 encoded"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
