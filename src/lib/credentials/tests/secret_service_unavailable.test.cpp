// Each suite needs its own surroundings: SecretServiceUnreachable a session
// bus address that leads nowhere, SecretServiceLocked keyring_session.sh
// --locked.
#include <gtest/gtest.h>

#include <string_view>

#include "src/lib/credentials/linux/secret_service_store.hpp"

namespace host {
namespace {

// Takes one store through read, write and remove and expects the same error code from each.
// ASSERT_FALSE returns from this function at once, which is why it returns void, and it keeps
// error() from being called on a result that holds a value.
void expect_every_call_fails_as_no_logon_session(std::string_view target_name) {
  SecretServiceCredentialStore store;
  const auto read = store.read(target_name);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, error_no_such_logon_session);

  // The blob is 'x' as one little-endian UTF-16 unit.
  const auto written = store.write({.target_name = std::string(target_name),
                                    .user_name = "",
                                    .comment = "",
                                    .target_alias = "",
                                    .blob = {'x', 0}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, error_no_such_logon_session);

  // An unusable service must show here as a missing session, not as an entry that was not found.
  const auto removed = store.remove(target_name);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().code, error_no_such_logon_session);
}

TEST(SecretServiceUnreachable, EveryCallFailsAsNoLogonSession) {
  expect_every_call_fails_as_no_logon_session("authState.tessaloom");
}

TEST(SecretServiceLocked, EveryCallFailsAsNoLogonSession) {
  expect_every_call_fails_as_no_logon_session("locked-probe.tessaloom");
}

}  // namespace
}  // namespace host
