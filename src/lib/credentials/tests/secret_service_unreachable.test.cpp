// Runs with a session bus address that leads nowhere.
#include <gtest/gtest.h>

#include "src/lib/credentials/linux/secret_service_store.hpp"

namespace host {
namespace {

// The store is constructed without any check of its own, so the missing bus has to surface in the
// result of each call.
TEST(SecretServiceUnreachable, EveryCallFailsAsNoLogonSession) {
  SecretServiceCredentialStore store;
  const auto read = store.read("authState.tessaloom");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, error_no_such_logon_session);

  // A well-formed entry with a two-byte blob, so that nothing in the arguments gives the write
  // another reason to fail.
  const auto written = store.write({.target_name = "authState.tessaloom",
                                    .user_name = "authState",
                                    .comment = "",
                                    .target_alias = "",
                                    .blob = {'x', 0}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, error_no_such_logon_session);

  // Nothing was stored before, yet the code expected is still the session one.
  const auto removed = store.remove("authState.tessaloom");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().code, error_no_such_logon_session);
}

}  // namespace
}  // namespace host
