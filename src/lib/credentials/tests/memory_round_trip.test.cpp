/*
 * Runs the shared round-trip cases against the in-memory store, with a new store for each case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/lib/credentials/memory_credential_store.hpp"
#include "src/lib/credentials/tests/round_trip_suite.hpp"

namespace host {

namespace {

class MemoryRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(MemoryRoundTrip, Passes) {
  MemoryCredentialStore store;
  EXPECT_THAT(GetParam().run(store), testing::IsEmpty());
  // Catches a case that reports no failure but forgets to delete its credential.
  EXPECT_EQ(store.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryRoundTrip, testing::ValuesIn(round_trip_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
