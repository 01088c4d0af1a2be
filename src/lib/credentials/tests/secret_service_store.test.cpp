// Needs a reachable, unlocked Secret Service of its own: run it through
// keyring_session.sh.
#include "src/lib/credentials/linux/secret_service_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "src/lib/credentials/tests/round_trip_suite.hpp"

namespace host {

namespace {

class SecretServiceRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(SecretServiceRoundTrip, Passes) {
  // The object is new for each case but the credentials live in the service, so anything a failed
  // case leaves behind outlasts it.
  SecretServiceCredentialStore store;
  EXPECT_THAT(GetParam().run(store), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SecretServiceRoundTrip, testing::ValuesIn(round_trip_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every item of the service with this target name, whatever its schema.
unsigned items_with_target_name(const char* target_name) {
  // Created without destroy functions, so the table only borrows its strings; both outlive it
  // here.
  GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(query, const_cast<char*>("target_name"), const_cast<char*>(target_name));
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  // A null schema leaves only the attributes to match on. Without SECRET_SEARCH_ALL the search
  // would return at most one item and could not reveal a duplicate.
  GList* items = secret_service_search_sync(service, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
  const unsigned count = g_list_length(items);
  // Frees the list and drops the reference held on each item, so the count has to be taken before.
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  g_hash_table_unref(query);
  EXPECT_EQ(error, nullptr);
  if (error != nullptr) g_error_free(error);
  return count;
}

TEST(SecretServiceStore, WritingAgainKeepsOneItemPerTargetName) {
  SecretServiceCredentialStore store;
  for (const char* value : {"first", "second"}) {
    // Only the comment differs between the two writes. It is stored as the label, not as an
    // attribute, so the second write must replace the first item.
    ASSERT_TRUE(store.write({.target_name = "again.tessaloom",
                             .user_name = "again",
                             .comment = value,
                             .target_alias = "",
                             .blob = {'v', 0}}));
  }
  EXPECT_EQ(items_with_target_name("again.tessaloom"), 1u);
  EXPECT_EQ(store.read("again.tessaloom")->comment, "second");
  ASSERT_TRUE(store.remove("again.tessaloom"));
  EXPECT_EQ(items_with_target_name("again.tessaloom"), 0u);
}

}  // namespace
}  // namespace host
