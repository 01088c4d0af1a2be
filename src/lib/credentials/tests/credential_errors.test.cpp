/*
 * Follows a failure through both conversions, from platform code to store error to credential
 * error, and compares the final text in full. A change of wording at any step therefore fails
 * here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "src/lib/credentials/credential_error.hpp"
#include "src/lib/credentials/credential_store_error.hpp"
#include "src/lib/credentials/windows_error_text.hpp"

namespace host {
namespace {

struct CodeCase {
  std::uint32_t code;
  std::string page_text;  // what the page receives for a store failing with the code
};

void PrintTo(const CodeCase& test_case, std::ostream* out) { *out << "code " << test_case.code; }

class PlatformFailure : public testing::TestWithParam<CodeCase> {};

TEST_P(PlatformFailure, ReachesThePageAsItsText) {
  const PlatformError error{GetParam().code, windows_error_text(GetParam().code)};
  EXPECT_EQ(to_text(credential_error_from(store_error_from(error))), GetParam().page_text);
}

// 1168 and 1312 have messages of their own; the other codes share the platform failure prefix. 87,
// 1004 and 2202 are shown by name, while 5 and 4294967295 fall back to the number. The last is the
// largest 32-bit value and would come out as -1 if it were printed as signed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformFailure,
    testing::Values(
        CodeCase{1168, "NO_ENTRY: No matching entry found in secure storage"},
        CodeCase{1312,
                 "UNKNOWN_KEYRING_ERROR: Couldn't access platform secure storage: "
                 "Windows ERROR_NO_SUCH_LOGON_SESSION"},
        CodeCase{87, "UNKNOWN_KEYRING_ERROR: Platform secure storage failure: Windows ERROR_INVALID_PARAMETER"},
        CodeCase{1004, "UNKNOWN_KEYRING_ERROR: Platform secure storage failure: Windows ERROR_INVALID_FLAGS"},
        CodeCase{2202, "UNKNOWN_KEYRING_ERROR: Platform secure storage failure: Windows ERROR_BAD_USERNAME"},
        CodeCase{5, "UNKNOWN_KEYRING_ERROR: Platform secure storage failure: Windows error code 5"},
        CodeCase{4294967295u,
                 "UNKNOWN_KEYRING_ERROR: Platform secure storage failure: Windows error code 4294967295"}));

// These two errors arise without a platform code, so they are built directly. Their messages pass
// through unchanged behind the same prefix that platform failures get.
TEST(CredentialError, EveryOtherKindIsAnUnknownKeyringError) {
  EXPECT_EQ(to_text(credential_error_from(bad_encoding_error())),
            "UNKNOWN_KEYRING_ERROR: Data is not UTF-8 encoded");
  EXPECT_EQ(to_text(credential_error_from(too_long_error("user", 513))),
            "UNKNOWN_KEYRING_ERROR: Attribute 'user' is longer than platform limit of 513 chars");
}

}  // namespace
}  // namespace host
